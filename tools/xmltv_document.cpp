/*
 * Prints an XMLTV document piece by piece: Begin, then the channels, then the programmes, then
 * End. The calls must come in that order, as nothing here checks it. The first failed write clears
 * ok_, after which Write does nothing, so callers may carry on and look at ok() later.
 */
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
                              const std::string& channel_id, const ProgrammeTexts& texts) {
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
  // The macro joins each tag into literals at compile time; sizeof less one leaves out the NUL.
  LISTINGS_ELEMENT("title", texts.title);
  LISTINGS_ELEMENT("sub-title", texts.sub_title);
  LISTINGS_ELEMENT("desc", texts.desc);
  LISTINGS_ELEMENT("category", texts.category);
#undef LISTINGS_ELEMENT
  PutLiteral("  </programme>\n");
}

void XmltvDocument::End() {
  PutLiteral("</tv>\n");
  Flush();
  // fwrite may only have filled the stdio buffer, so an error such as a full disk can first show
  // here.
  if (ok_ && std::fflush(out_) != 0) ok_ = false;
}

void XmltvDocument::Element(const char* open, std::size_t open_size, const char* close,
                            std::size_t close_size, std::string_view text) {
  // Text that is plain throughout is used where it lies. Otherwise `text` is pointed at scratch_,
  // which must stay unchanged until the Put below.
  if (PlainXmlPrefix(text.data(), text.size()) != text.size()) {
    scratch_.clear();
    AppendXmlText(scratch_, text.data(), text.size(), encoding_);
    text = scratch_;
  }
  if (text.empty()) return;  // nothing left, or nothing there
  Put(open, open_size);
  Put(text.data(), text.size());
  Put(close, close_size);
}

void XmltvDocument::Flush() {
  Write(buffer_.get(), used_);
  // Emptied even when the write failed, so the buffer can be filled again.
  used_ = 0;
}

void XmltvDocument::Write(const char* text, std::size_t size) {
  if (ok_ && size > 0 && std::fwrite(text, 1, size, out_) != size) ok_ = false;
}

}  // namespace listings_cli
