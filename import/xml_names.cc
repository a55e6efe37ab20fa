/*
 * Finds elements and reads numbers for the XML readers without regard to namespace prefixes or
 * locale. A lookup that finds nothing gives an empty node, whose text is empty, and xml_decimal
 * refuses that text.
 */
#include "import/xml_names.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

const char* xml_local_name(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

pugi::xml_node xml_child(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    // The first match in document order wins; only direct children are looked at.
    if (c.type() == pugi::node_element && std::strcmp(xml_local_name(c), name) == 0) return c;
  }
  return {};
}

pugi::xml_node xml_descendant(const pugi::xml_node& node, const char* name) {
  return node.find_node([name](const pugi::xml_node& n) {
    return n.type() == pugi::node_element && std::strcmp(xml_local_name(n), name) == 0;
  });
}

bool xml_decimal(const char* text, double& value) {
  // from_chars, unlike strtod, does not follow the locale's decimal mark.
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const char* end = text + std::strlen(text);
  while (end > text && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  // from_chars does not accept a leading plus sign.
  if (text < end && *text == '+') ++text;
  const auto [stop, error] = std::from_chars(text, end, value);
  // Empty text, trailing characters as in "12 km", and "inf" or "nan", which from_chars reads, are
  // refused.
  return text < end && error == std::errc() && stop == end && std::isfinite(value);
}
