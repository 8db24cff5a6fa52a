// The job's text state kept beside the device context: the whole names of the two selected
// fonts (the context's cache entries hold their size, weight and style and are cleared where the
// page state goes) and the PostScript composite fonts of East Asian device faces.
#pragma once

#include <string>
#include <vector>

namespace pallux::render {

struct PDEV;

struct CjkFace {
  std::string face;       // the device font's stored name
  std::string composite;  // "JF" + number + "n"
};

struct TextJobState {
  std::string selected[2];  // text, HP-GL/2 labels
  std::vector<CjkFace> cjkFaces;
  std::vector<std::string> cjkInstances;
};

// The context's state, made on first use; null when memory runs out.
TextJobState* TextJobStateOf(PDEV* pdev);

}  // namespace pallux::render
