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
  std::size_t Element(const char* open, std::size_t open_size, const char* close,
                      std::size_t close_size, const char* text);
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
