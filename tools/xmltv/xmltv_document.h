// Writes one XMLTV document, element by element, through a buffer: the
// channels first, then the programmes, as the DTD orders them.
#ifndef LISTINGS_TOOLS_XMLTV_DOCUMENT_H
#define LISTINGS_TOOLS_XMLTV_DOCUMENT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "output.h"
#include "text_encoding.h"

namespace listings_cli {

// The texts of one programme as the file has them, NUL-terminated; an empty
// text gives no element.
struct ProgrammeTexts {
  const char* title = "";
  const char* sub_title = "";
  const char* desc = "";
  const char* category = "";
};

// How many characters XML cannot hold were left out of each text.
struct ProgrammeDropped {
  std::size_t title = 0;
  std::size_t sub_title = 0;
  std::size_t desc = 0;
  std::size_t category = 0;
};

class XmltvDocument {
 public:
  // The programmes' texts are decoded from `encoding`. A null `out` takes
  // the document nowhere (--quiet).
  XmltvDocument(Output* out, Encoding encoding) : out_(out), encoding_(encoding) {}
  XmltvDocument(const XmltvDocument&) = delete;
  XmltvDocument& operator=(const XmltvDocument&) = delete;

  // The XML declaration, the DOCTYPE and the opening <tv>; `generator` is
  // escaped for XML.
  void Begin(const std::string& generator);
  // `id` and `display_name` are escaped for XML.
  void Channel(const std::string& id, const std::string& display_name);
  // `start` and `stop` are XMLTV times; the channel id is escaped for XML;
  // the texts are decoded and escaped as AppendXmlText does.
  void Programme(std::string_view start, std::string_view stop, const std::string& channel_id,
                 const ProgrammeTexts& texts, ProgrammeDropped* dropped);
  // The closing </tv>, and everything written out.
  void End();

  // False once a write has failed (the Output holds the reason).
  bool ok() const { return out_ == nullptr || !out_->failed(); }

  // Pushes what is buffered out to the Output and its stream, as before a
  // message on the other stream.
  void Flush();

 private:
  void Put(const char* text, std::size_t size) {
    if (size > kBufferSize - used_) {
      Drain();
      if (size > kBufferSize) {
        Write(text, size);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, text, size);
    used_ += size;
  }
  // Room for `size` more bytes at the buffer's end, draining it first
  // when needed; null when `size` is more than the buffer holds.
  char* Room(std::size_t size) {
    if (size > kBufferSize - used_) {
      Drain();
      if (size > kBufferSize) return nullptr;
    }
    return buffer_.get() + used_;
  }
  // Copies into the room Room gave, a literal's size known here.
  template <std::size_t N>
  static char* Append(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + (N - 1);
  }
  static char* Append(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  // The element `open` text `close` with the text's XML; how many characters
  // XML cannot hold were dropped from it.
  template <std::size_t O, std::size_t C>
  std::size_t Element(const char (&open)[O], const char (&close)[C], const char* text) {
    if (*text == '\0') return 0;  // left out, as most optional elements are
    std::size_t dropped = 0;
    const std::string_view xml = Xml(text, &dropped);
    if (xml.empty()) return dropped;  // nothing left
    char* at = Room(O - 1 + xml.size() + C - 1);
    if (at == nullptr) {
      PutLiteral(open);
      Put(xml.data(), xml.size());
      PutLiteral(close);
      return dropped;
    }
    at = Append(Append(Append(at, open), xml), close);
    used_ = static_cast<std::size_t>(at - buffer_.get());
    return dropped;
  }
  // The text as XML: itself when it needs nothing, else escaped into scratch_.
  std::string_view Xml(const char* text, std::size_t* dropped);
  template <std::size_t N>
  void PutLiteral(const char (&text)[N]) {
    Put(text, N - 1);
  }
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  void Drain();  // the buffer to the Output
  void Write(const char* text, std::size_t size);

  static constexpr std::size_t kBufferSize = 1 << 16;
  Output* out_;
  Encoding encoding_;
  std::string scratch_;  // a text that needs more than copying
  std::unique_ptr<char[]> buffer_{new char[kBufferSize]};
  std::size_t used_ = 0;
};

}  // namespace listings_cli

#endif
