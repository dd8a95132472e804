#include "xmltv_document.h"

namespace listings_cli {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

void XmltvDocument::Begin(const std::string& generator) {
  buffer_ +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
      "<tv generator-info-name=\"";
  buffer_ += generator;
  buffer_ += "\">\n";
}

void XmltvDocument::Channel(const std::string& id, const std::string& display_name) {
  buffer_ += "  <channel id=\"";
  buffer_ += id;
  buffer_ += "\">\n    <display-name>";
  buffer_ += display_name;
  buffer_ += "</display-name>\n  </channel>\n";
  FlushIfFull();
}

void XmltvDocument::Programme(const char* start, const char* stop, const std::string& channel_id,
                              const ProgrammeTexts& texts) {
  buffer_ += "  <programme start=\"";
  buffer_ += start;
  buffer_ += "\" stop=\"";
  buffer_ += stop;
  buffer_ += "\" channel=\"";
  buffer_ += channel_id;
  buffer_ += "\">\n";
  // The DTD's order: title, sub-title, desc, then (after credits and date)
  // category.
  Element("title", texts.title);
  Element("sub-title", texts.sub_title);
  Element("desc", texts.desc);
  Element("category", texts.category);
  buffer_ += "  </programme>\n";
  FlushIfFull();
}

void XmltvDocument::End() {
  buffer_ += "</tv>\n";
  Flush();
  if (ok_ && std::fflush(out_) != 0) ok_ = false;
}

void XmltvDocument::Element(const char* name, const std::string& text) {
  if (text.empty()) return;
  buffer_ += "    <";
  buffer_ += name;
  buffer_ += '>';
  buffer_ += text;
  buffer_ += "</";
  buffer_ += name;
  buffer_ += ">\n";
}

void XmltvDocument::FlushIfFull() {
  if (buffer_.size() >= kBufferSize) Flush();
}

void XmltvDocument::Flush() {
  if (ok_ && !buffer_.empty() &&
      std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size())
    ok_ = false;
  buffer_.clear();
}

}  // namespace listings_cli
