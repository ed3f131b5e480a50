#include "run/empty_pictures.h"

#include <sstream>

#include "base/output_file.h"
#include "picture/ld_plot.h"

namespace qm {

namespace {

bool Write_text(const std::string& path, const std::string& text, std::ostream& err) {
  MessageObserver quiet(err);
  OutputFile file(path, quiet);
  if (!file.is_open()) return false;
  file.stream() << text;
  return file.commit();
}

}  // namespace

bool Write_empty_svg(const std::string& path, const std::string& title, const std::string& reason,
                     std::ostream& err) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"90\" "
         "viewBox=\"0 0 600 90\" font-family=\"Helvetica, Arial, sans-serif\">\n";
  svg += "<title>" + Xml_escape(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"20\" y=\"31\" font-size=\"15\" font-weight=\"bold\">" + Xml_escape(title) +
         "</text>\n";
  svg += "<text x=\"20\" y=\"56\" font-size=\"12\">" + Xml_escape(reason) + "</text>\n";
  svg += "</svg>\n";
  return Write_text(path, svg, err);
}

bool Write_empty_page(const std::string& path, const std::string& title, const std::string& reason,
                      std::ostream& err) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<title>" + Xml_escape(title) + "</title>\n</head>\n";
  page += "<body style=\"font-family: Helvetica, Arial, sans-serif; margin: 20px\">\n";
  page += "<h1 style=\"font-size: 15px\">" + Xml_escape(title) + "</h1>\n";
  page += "<p style=\"font-size: 12px\">" + Xml_escape(reason) + "</p>\n";
  page += "</body>\n</html>\n";
  return Write_text(path, page, err);
}

}  // namespace qm
