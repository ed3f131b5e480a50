#include "viewer/viewer_page.h"

#include <sstream>

#include "base/output_file.h"

namespace qm {

namespace {

// Where the page takes its data: a comment inside an empty script element.
constexpr std::string_view kDataMarker = "/*QM_DATA*/";

}  // namespace

std::string Viewer_page_text(std::string_view page, const std::string& dataScript) {
  const size_t at = page.find(kDataMarker);
  if (at == std::string_view::npos) return "";
  std::string text;
  text.reserve(page.size() + dataScript.size());
  text.append(page.substr(0, at));
  text.append(dataScript);
  text.append(page.substr(at + kDataMarker.size()));
  return text;
}

bool Write_viewer_page(const std::string& path, const std::string& dataScript, std::ostream& err) {
  const std::string text = Viewer_page_text(kLdViewerPage, dataScript);
  if (text.empty()) {
    err << "LD viewer " << path << ": the page carried by the program has no data marker" << std::endl;
    return false;
  }
  MessageObserver quiet(err);
  OutputFile file(path, quiet);
  if (!file.is_open()) return false;
  file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
  return file.commit();
}

}  // namespace qm
