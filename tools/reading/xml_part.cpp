/*
 * Reads XML in two layers: a scan that finds tags and their depth without building anything, and a
 * rapidxml tree built for one element at a time. ForEachElement joins them: the scan finds where a
 * wanted element begins and ends, that slice alone is parsed, and the callback gets its root, so a
 * large part never becomes one large tree. The lookups at the end read such a tree, mostly by
 * names without their namespace prefix. The views they return point into the fragment's buffer and
 * last only until its next parse.
 */
#include "xml_part.h"

namespace listings_cli {

namespace {

bool Malformed(const std::string& why, std::size_t at, std::string* error) {
  *error = "the XML is not well-formed: " + why + " at byte " + std::to_string(at);
  return false;
}

bool IsNameEnd(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}

}  // namespace

// Checks only nesting and tag syntax: end tags are counted, not matched by name, which is left to
// rapidxml. When the visitor returns false the walk ends at once with true, and the rest of the
// text goes unchecked.
bool WalkXml(std::string_view text, const std::function<bool(const XmlTag&)>& visit,
             std::string* error) {
  std::size_t depth = 0;
  std::size_t at = 0;
  const std::size_t size = text.size();
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    // Comments and CDATA are skipped whole, since a '<' inside them starts no tag. Both must be
    // tested before the plain "<!" below, which would otherwise refuse them as declarations.
    if (rest.substr(0, 4) == "<!--") {
      const std::size_t close = text.find("-->", at + 4);
      if (close == std::string_view::npos) return Malformed("a comment does not end", at, error);
      at = close + 3;
      continue;
    }
    if (rest.substr(0, 9) == "<![CDATA[") {
      const std::size_t close = text.find("]]>", at + 9);
      if (close == std::string_view::npos)
        return Malformed("a CDATA section does not end", at, error);
      at = close + 3;
      continue;
    }
    if (rest.substr(0, 2) == "<?") {
      const std::size_t close = text.find("?>", at + 2);
      if (close == std::string_view::npos)
        return Malformed("a processing instruction does not end", at, error);
      at = close + 2;
      continue;
    }
    if (rest.substr(0, 2) == "<!") {
      *error =
          "the XML holds a document type declaration, which a workbook never needs and which "
          "could declare entities: it is not read";
      return false;
    }
    XmlTag tag{};
    tag.begin = at;
    tag.closing = rest.size() > 1 && rest[1] == '/';
    std::size_t name = at + (tag.closing ? 2 : 1);
    std::size_t p = name;
    while (p < size && !IsNameEnd(text[p])) ++p;
    if (p == name || p >= size) return Malformed("a tag has no name", at, error);
    const std::string_view qualified = text.substr(name, p - name);
    tag.local = LocalName(qualified);
    // To the tag's '>', past quoted attribute values (which may hold '>').
    char quote = 0;
    for (; p < size; ++p) {
      const char c = text[p];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        return Malformed("a tag holds '<'", p, error);
      } else if (c == '>') {
        break;
      }
    }
    if (p >= size) return Malformed("a tag does not end", at, error);
    tag.end = p + 1;
    // Only a slash right before the '>' counts: <a/> is empty, while <a b="/"> has the quote there
    // and is not.
    tag.empty = !tag.closing && text[p - 1] == '/';
    if (tag.closing) {
      if (depth == 0) return Malformed("an end tag has no start", at, error);
      // An end tag reports the depth of its start: <a><b></b></a> gives 1, 2, 2, 1. An empty
      // element reports the depth it stands at, then gives it back.
      tag.depth = depth--;
    } else {
      tag.depth = ++depth;
      if (depth > kXmlMaxDepth)
        return Malformed("elements nest more than " + std::to_string(kXmlMaxDepth) + " deep", at,
                         error);
      if (tag.empty) --depth;
    }
    if (!visit(tag)) return true;
    at = tag.end;
  }
  if (depth != 0) return Malformed("an element does not end", size, error);
  return true;
}

bool XmlFragment::Parse(std::string_view text, std::string* error) {
  // The old nodes point into buffer_, so they go before it is overwritten.
  document_.clear();
  // The walk comes first because rapidxml recurses for each nested element: the depth limit has to
  // hold before it runs, or deep nesting could exhaust the stack.
  if (!WalkXml(
          text, [](const XmlTag&) { return true; }, error))
    return false;
  buffer_.assign(text);
  // rapidxml needs a terminating zero and parses in place, writing into the text, hence the
  // private copy. Names and values stay pointers into it.
  buffer_.push_back('\0');
  try {
    document_.parse<rapidxml::parse_validate_closing_tags>(&buffer_[0]);
  } catch (const rapidxml::parse_error& e) {
    *error = std::string("the XML is not well-formed: ") + e.what();
    return false;
  }
  if (document_.first_node() == nullptr) {
    *error = "the XML has no element";
    return false;
  }
  return true;
}

// The node given to the callback is valid only during that call, as the next match reuses the
// fragment.
bool ForEachElement(std::string_view text, std::string_view local,
                    const std::function<bool(const XmlNode&, std::size_t, std::string*)>& each,
                    std::string* error) {
  XmlFragment fragment;
  std::size_t begin = 0, depth = 0;
  bool inside = false, failed = false;
  const bool walked = WalkXml(
      text,
      [&](const XmlTag& tag) {
        if (tag.local != local) return true;
        std::size_t end;
        if (inside) {
          // An element of the same name inside the wanted one belongs to it. If the outer one
          // opened at depth 2, an inner end tag at depth 3 is passed over and the one at 2 closes
          // the slice.
          if (!tag.closing || tag.depth != depth) return true;
          end = tag.end;
          inside = false;
        } else if (tag.closing) {
          return true;
        } else if (!tag.empty) {
          begin = tag.begin;
          depth = tag.depth;
          inside = true;
          return true;
        } else {
          begin = tag.begin;
          end = tag.end;
        }
        if (!fragment.Parse(text.substr(begin, end - begin), error) ||
            !each(*fragment.root(), tag.depth, error)) {
          failed = true;
          return false;
        }
        return true;
      },
      error);
  // A failed parse or callback stops the walk, which then still returns true, so the failure is
  // carried separately.
  return walked && !failed;
}

std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view LocalName(const XmlNode& node) {
  return LocalName(std::string_view(node.name(), node.name_size()));
}

const XmlNode* Child(const XmlNode& node, std::string_view local) {
  for (const XmlNode* c = node.first_node(); c != nullptr; c = c->next_sibling())
    if (c->type() == rapidxml::node_element && LocalName(*c) == local) return c;
  return nullptr;
}

const XmlNode* Next(const XmlNode& node, std::string_view local) {
  for (const XmlNode* c = node.next_sibling(); c != nullptr; c = c->next_sibling())
    if (c->type() == rapidxml::node_element && LocalName(*c) == local) return c;
  return nullptr;
}

// The prefix is ignored and the first match wins, so "id" finds r:id as well as id; where both may
// occur, QualifiedAttribute tells them apart. An absent attribute and an empty one both give an
// empty view, and only *found separates them.
std::string_view Attribute(const XmlNode& node, std::string_view local, bool* found) {
  for (const rapidxml::xml_attribute<char>* a = node.first_attribute(); a != nullptr;
       a = a->next_attribute()) {
    if (LocalName(std::string_view(a->name(), a->name_size())) == local) {
      if (found != nullptr) *found = true;
      return std::string_view(a->value(), a->value_size());
    }
  }
  if (found != nullptr) *found = false;
  return {};
}

std::string_view QualifiedAttribute(const XmlNode& node, std::string_view name, bool* found) {
  for (const rapidxml::xml_attribute<char>* a = node.first_attribute(); a != nullptr;
       a = a->next_attribute()) {
    if (std::string_view(a->name(), a->name_size()) == name) {
      if (found != nullptr) *found = true;
      return std::string_view(a->value(), a->value_size());
    }
  }
  if (found != nullptr) *found = false;
  return {};
}

// Gives the first run of text only: <a>x<b/>y</a> yields "x". Text inside child elements is not
// gathered.
std::string_view Value(const XmlNode& node) {
  if (node.type() == rapidxml::node_data || node.type() == rapidxml::node_cdata)
    return std::string_view(node.value(), node.value_size());
  for (const XmlNode* c = node.first_node(); c != nullptr; c = c->next_sibling())
    if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata)
      return std::string_view(c->value(), c->value_size());
  return {};
}

}  // namespace listings_cli
