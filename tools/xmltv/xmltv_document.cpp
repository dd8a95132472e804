#include "xmltv_document.h"

#include "xmltv_text.h"

namespace listings_cli {

void XmltvDocument::Begin(const std::string& generator) {
  PutLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
      "<tv generator-info-name=\"");
  Put(generator);
  PutLiteral("\">\n");
}

void XmltvDocument::Channel(const std::string& id, const std::string& display_name) {
  PutLiteral("  <channel id=\"");
  Put(id);
  PutLiteral("\">\n    <display-name>");
  Put(display_name);
  PutLiteral("</display-name>\n  </channel>\n");
}

void XmltvDocument::Programme(std::string_view start, std::string_view stop,
                              const std::string& channel_id, const ProgrammeTexts& texts,
                              ProgrammeDropped* dropped) {
  PutLiteral("  <programme start=\"");
  Put(start.data(), start.size());
  PutLiteral("\" stop=\"");
  Put(stop.data(), stop.size());
  PutLiteral("\" channel=\"");
  Put(channel_id);
  PutLiteral("\">\n");
  // The DTD's order: title, sub-title, desc, then (after credits and date)
  // category.
#define LISTINGS_ELEMENT(name, text)                                       \
  Element("    <" name ">", sizeof("    <" name ">") - 1, "</" name ">\n", \
          sizeof("</" name ">\n") - 1, text)
  dropped->title = LISTINGS_ELEMENT("title", texts.title);
  dropped->sub_title = LISTINGS_ELEMENT("sub-title", texts.sub_title);
  dropped->desc = LISTINGS_ELEMENT("desc", texts.desc);
  dropped->category = LISTINGS_ELEMENT("category", texts.category);
#undef LISTINGS_ELEMENT
  PutLiteral("  </programme>\n");
}

void XmltvDocument::End() {
  PutLiteral("</tv>\n");
  Flush();
}

std::size_t XmltvDocument::Element(const char* open, std::size_t open_size, const char* close,
                                   std::size_t close_size, const char* text) {
  std::size_t dropped = 0;
  std::string_view xml(text, PlainXmlLength(text));
  if (xml.size() == std::string::npos) {
    scratch_.clear();
    dropped = AppendXmlText(scratch_, text, std::strlen(text), encoding_);
    xml = scratch_;
  }
  if (xml.empty()) return dropped;  // nothing left, or nothing there
  Put(open, open_size);
  Put(xml.data(), xml.size());
  Put(close, close_size);
  return dropped;
}

void XmltvDocument::Flush() {
  Drain();
  if (out_ != nullptr) out_->Flush();
}

void XmltvDocument::Drain() {
  Write(buffer_.get(), used_);
  used_ = 0;
}

void XmltvDocument::Write(const char* text, std::size_t size) {
  if (out_ != nullptr) out_->Write(text, size);
}

}  // namespace listings_cli
