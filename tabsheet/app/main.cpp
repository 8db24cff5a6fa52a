// divmaker: the tab-sheet editor for the printer named on its command line.
#include "tabsheet/app/divmaker_app.h"

namespace {
pallux::tabsheet::CDivmakerApp theApp;
}

int main() {
  return AfxWinMain();
}
