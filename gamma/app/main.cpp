// tonecurve: the gamma (tone curve) editor of one printer, named by the whole command line.
#include "gamma/app/tonecurve_app.h"

namespace {
pallux::gamma::CTonecurveApp theApp;
}

int main() {
  return AfxWinMain();
}
