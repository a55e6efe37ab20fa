// Elements of the XML track files found by their local names, so that a
// file may bind the namespaces to any prefix (or to none).
#pragma once

#include <pugixml.hpp>

// The element's name without its prefix.
const char* xml_local_name(const pugi::xml_node& node);

// The first child element of that local name, or an empty node.
pugi::xml_node xml_child(const pugi::xml_node& node, const char* name);

// The first element of that local name below node, at any depth.
pugi::xml_node xml_descendant(const pugi::xml_node& node, const char* name);

// Reads a whole, finite decimal number (blanks around it allowed); false
// otherwise.
bool xml_decimal(const char* text, double& value);
