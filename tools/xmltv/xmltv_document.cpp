/*
 * Streams an XMLTV document through a fixed buffer into an Output, or nowhere when that is null.
 * The caller keeps the order: Begin, the channels, the programmes, then End, as nothing here
 * checks it. Pieces collect in buffer_ up to used_, and Drain empties it when the next one does
 * not fit.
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
                              const std::string& channel_id, const ProgrammeTexts& texts,
                              ProgrammeDropped* dropped) {
  // The exact length of the start tag, each literal without its NUL, so that one call to Room
  // covers all the copies below.
  const std::size_t head = sizeof "  <programme start=\"" - 1 + start.size() + sizeof "\" stop=\"" -
                           1 + stop.size() + sizeof "\" channel=\"" - 1 + channel_id.size() +
                           sizeof "\">\n" - 1;
  if (char* at = Room(head)) {
    at = Append(Append(at, "  <programme start=\""), start);
    at = Append(Append(at, "\" stop=\""), stop);
    at = Append(Append(at, "\" channel=\""), channel_id);
    at = Append(at, "\">\n");
    // Append moves only the pointer, so used_ must catch up before the next write.
    used_ = static_cast<std::size_t>(at - buffer_.get());
  } else {
    // Reached when the tag is larger than the whole buffer; Put can pass an oversized piece
    // straight to the Output.
    PutLiteral("  <programme start=\"");
    Put(start.data(), start.size());
    PutLiteral("\" stop=\"");
    Put(stop.data(), stop.size());
    PutLiteral("\" channel=\"");
    Put(channel_id);
    PutLiteral("\">\n");
  }
  // The DTD's order: title, sub-title, desc, then (after credits and date)
  // category.
  dropped->title = Element("    <title>", "</title>\n", texts.title);
  dropped->sub_title = Element("    <sub-title>", "</sub-title>\n", texts.sub_title);
  dropped->desc = Element("    <desc>", "</desc>\n", texts.desc);
  dropped->category = Element("    <category>", "</category>\n", texts.category);
  PutLiteral("  </programme>\n");
}

void XmltvDocument::End() {
  PutLiteral("</tv>\n");
  Flush();
}

// The view may point into scratch_, so it holds only until the next call. A plain text leaves
// *dropped untouched, hence Element starts it at 0.
std::string_view XmltvDocument::Xml(const char* text, std::size_t* dropped) {
  const std::size_t plain = PlainXmlLength(text);
  if (plain != std::string::npos) return std::string_view(text, plain);
  scratch_.clear();
  *dropped = AppendXmlText(scratch_, text, std::strlen(text), encoding_);
  return scratch_;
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
