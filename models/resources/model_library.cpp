// A model resource library: resources only, built in by the resource compiler. The driver finds
// it by the name the model description gives ("ModelDLL") in the driver folder.
extern "C" __attribute__((visibility("default"))) int ModelLibraryVersion() {
  return 1;
}
