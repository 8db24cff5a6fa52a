/*
 * Keeps one process-wide drop callback in an atomic and, for a non-empty list with a non-null
 * context, runs it before the reference is released.
 */
#include "graphics/core/download_drop.h"

#include <atomic>

namespace pallux::render {

namespace {

std::atomic<DownloadListDrop>& registered() {
  static std::atomic<DownloadListDrop> drop{nullptr};
  return drop;
}

}  // namespace

void SetDownloadListDrop(DownloadListDrop drop) {
  registered().store(drop);
}

void DropDownloadList(PDEV* pdev, std::shared_ptr<void>& list) {
  if (!list) return;
  if (DownloadListDrop drop = registered().load(); drop != nullptr && pdev != nullptr)
    drop(pdev, list);
  list.reset();
}

}  // namespace pallux::render
