// Build step: refuses a src/product.json that the program could not parse, so that a
// broken identity document fails the build instead of the first command that reads it.
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands/product.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mv_product_check <product.json>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  // The document is compiled in as a raw string literal with this delimiter.
  if (doc.find(")mvjson\"") != std::string::npos) {
    std::cerr << "src/product.json must not contain )mvjson\"\n";
    return 1;
  }
  auto parsed = mv::parse_product(doc);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "src/product.json is not valid Product JSON: " << *error << "\n";
    return 1;
  }
  return 0;
}
