// The XML parts of a workbook, read with rapidxml (header-only, so it builds
// for every target the tool does). rapidxml recurses once per level of
// nesting and skips a document type declaration unread, so every part is
// first walked here, tag by tag, without recursion: a document type
// declaration (where entities would be declared) is refused, nesting is
// bounded, and the elements a reader wants are handed out one at a time,
// each parsed on its own, so that a sheet of any size costs a DOM of one row.
#ifndef LISTINGS_TOOLS_XML_PART_H
#define LISTINGS_TOOLS_XML_PART_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <rapidxml/rapidxml.hpp>

namespace listings_cli {

using XmlNode = rapidxml::xml_node<char>;

// Deeper nesting than any workbook part has is refused.
constexpr std::size_t kXmlMaxDepth = 100;

// One tag as the walk finds it.
struct XmlTag {
  std::string_view local;  // the name without its prefix
  std::size_t depth;       // 1 for the root element
  std::size_t begin;       // offset of '<'
  std::size_t end;         // past '>'
  bool closing;            // an end tag
  bool empty;              // a start tag that ends with "/>"
};

// Walks the tags of `text` in order; `visit` returns false to stop. False
// with the reason when the text is not well-formed as far as tags go, holds
// a document type declaration, or nests deeper than kXmlMaxDepth.
bool WalkXml(std::string_view text, const std::function<bool(const XmlTag&)>& visit,
             std::string* error);

// Parses an XML text (a whole part, or one element of one) into a DOM it
// owns, after WalkXml's checks. Reusable: each Parse drops the last one.
class XmlFragment {
 public:
  bool Parse(std::string_view text, std::string* error);
  // The first element of the text.
  const XmlNode* root() const { return document_.first_node(); }

 private:
  std::string buffer_;
  rapidxml::xml_document<char> document_;
};

// Calls `each` with every element of `text` whose local name is `local`
// (outside one of the same name), parsed alone, and with its depth. False
// with the reason when the text or an element is not well-formed, or when
// `each` returns false (its reason in *error).
bool ForEachElement(
    std::string_view text, std::string_view local,
    const std::function<bool(const XmlNode&, std::size_t depth, std::string*)>& each,
    std::string* error);

// The local name of an element or attribute: its name without a prefix.
std::string_view LocalName(std::string_view name);
std::string_view LocalName(const XmlNode& node);
// The first child element with the local name, or null.
const XmlNode* Child(const XmlNode& node, std::string_view local);
// The next sibling element with the local name, or null.
const XmlNode* Next(const XmlNode& node, std::string_view local);
// The value of the attribute with the local name; `found` says whether there
// was one.
std::string_view Attribute(const XmlNode& node, std::string_view local, bool* found = nullptr);
// The value of the attribute with exactly this (prefixed) name.
std::string_view QualifiedAttribute(const XmlNode& node, std::string_view name,
                                    bool* found = nullptr);
// The text of a data or element node's first data child.
std::string_view Value(const XmlNode& node);

}  // namespace listings_cli

#endif
