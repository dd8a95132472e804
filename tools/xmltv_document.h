// Writes one XMLTV document, element by element, through a buffer: the
// channels first, then the programmes, as the DTD orders them.
#ifndef LISTINGS_TOOLS_XMLTV_DOCUMENT_H
#define LISTINGS_TOOLS_XMLTV_DOCUMENT_H

#include <cstdio>
#include <string>

namespace listings_cli {

// The texts of one programme, escaped for XML; an empty text gives no
// element.
struct ProgrammeTexts {
  std::string title;
  std::string sub_title;
  std::string desc;
  std::string category;
};

class XmltvDocument {
 public:
  explicit XmltvDocument(std::FILE* out) : out_(out) {}
  XmltvDocument(const XmltvDocument&) = delete;
  XmltvDocument& operator=(const XmltvDocument&) = delete;

  // The XML declaration, the DOCTYPE and the opening <tv>; `generator` is
  // escaped for XML.
  void Begin(const std::string& generator);
  // `id` and `display_name` are escaped for XML.
  void Channel(const std::string& id, const std::string& display_name);
  // `start` and `stop` are XMLTV times; the channel id is escaped for XML.
  void Programme(const char* start, const char* stop, const std::string& channel_id,
                 const ProgrammeTexts& texts);
  // The closing </tv>, and everything written out.
  void End();

  // False once a write has failed; errno then holds the reason.
  bool ok() const { return ok_; }

 private:
  void Element(const char* name, const std::string& text);
  void FlushIfFull();
  void Flush();

  std::FILE* out_;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace listings_cli

#endif
