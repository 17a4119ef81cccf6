/*
 * Replaces character references in a text with the UTF-8 of the characters they stand for.
 * unescape_html copies plain stretches, cuts out what lies between "&" and ";", and gives it to
 * reference_code_point, which sends a leading "#" to the number reader and the rest to a binary
 * search over a table of names. An empty optional from either means no valid reference and turns
 * into an error holding the position of the "&". The name table is sorted at compile time, so
 * nothing has to be set up before the first call.
 */
#include "quillpost/html_entities.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "quillpost/utf8.hpp"

namespace quillpost {
namespace {

struct Entity {
  std::string_view name;
  char32_t code_point;
};

// The character entity sets of HTML 4.01, in the order of their DTDs.
// clang-format off
constexpr std::array<Entity, 252> html401_entities{{
    // HTMLlat1: ISO 8859-1, U+00A0 to U+00FF.
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163},
    {"curren", 164}, {"yen", 165}, {"brvbar", 166}, {"sect", 167},
    {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175},
    {"deg", 176}, {"plusmn", 177}, {"sup2", 178}, {"sup3", 179},
    {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187},
    {"frac14", 188}, {"frac12", 189}, {"frac34", 190}, {"iquest", 191},
    {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195},
    {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203},
    {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207},
    {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211},
    {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214}, {"times", 215},
    {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223},
    {"agrave", 224}, {"aacute", 225}, {"acirc", 226}, {"atilde", 227},
    {"auml", 228}, {"aring", 229}, {"aelig", 230}, {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235},
    {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239},
    {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247},
    {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
    // HTMLsymbol: Latin extended-B, Greek.
    {"fnof", 402}, {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915},
    {"Delta", 916}, {"Epsilon", 917}, {"Zeta", 918}, {"Eta", 919},
    {"Theta", 920}, {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923},
    {"Mu", 924}, {"Nu", 925}, {"Xi", 926}, {"Omicron", 927},
    {"Pi", 928}, {"Rho", 929}, {"Sigma", 931}, {"Tau", 932},
    {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936},
    {"Omega", 937}, {"alpha", 945}, {"beta", 946}, {"gamma", 947},
    {"delta", 948}, {"epsilon", 949}, {"zeta", 950}, {"eta", 951},
    {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955},
    {"mu", 956}, {"nu", 957}, {"xi", 958}, {"omicron", 959},
    {"pi", 960}, {"rho", 961}, {"sigmaf", 962}, {"sigma", 963},
    {"tau", 964}, {"upsilon", 965}, {"phi", 966}, {"chi", 967},
    {"psi", 968}, {"omega", 969}, {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},
    // HTMLsymbol: general punctuation, letterlike symbols, arrows.
    {"bull", 8226}, {"hellip", 8230}, {"prime", 8242}, {"Prime", 8243},
    {"oline", 8254}, {"frasl", 8260}, {"weierp", 8472}, {"image", 8465},
    {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592},
    {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"harr", 8596},
    {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657}, {"rArr", 8658},
    {"dArr", 8659}, {"hArr", 8660},
    // HTMLsymbol: mathematical operators.
    {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709},
    {"nabla", 8711}, {"isin", 8712}, {"notin", 8713}, {"ni", 8715},
    {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727},
    {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"ang", 8736},
    {"and", 8743}, {"or", 8744}, {"cap", 8745}, {"cup", 8746},
    {"int", 8747}, {"there4", 8756}, {"sim", 8764}, {"cong", 8773},
    {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804},
    {"ge", 8805}, {"sub", 8834}, {"sup", 8835}, {"nsub", 8836},
    {"sube", 8838}, {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855},
    {"perp", 8869}, {"sdot", 8901},
    // HTMLsymbol: miscellaneous technical, geometric shapes, symbols.
    {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970}, {"rfloor", 8971},
    {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824},
    {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},
    // HTMLspecial: markup-significant and internationalization characters.
    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353},
    {"Yuml", 376}, {"circ", 710}, {"tilde", 732}, {"ensp", 8194},
    {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204}, {"zwj", 8205},
    {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211}, {"mdash", 8212},
    {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218}, {"ldquo", 8220},
    {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224}, {"Dagger", 8225},
    {"permil", 8240}, {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364},
}};
// clang-format on

constexpr auto entities_by_name = [] {
  // The list above is grouped by entity set, but the binary search needs order by name. Names
  // compare by byte, upper case before lower, so Alpha and alpha are separate entries.
  auto sorted = html401_entities;
  std::ranges::sort(sorted, {}, &Entity::name);
  return sorted;
}();

// Relies on the sort, which puts equal names side by side. With a double name the lookup would
// return one of the two code points and hide the other.
static_assert(std::ranges::adjacent_find(entities_by_name, {}, &Entity::name) ==
                  entities_by_name.end(),
              "every entity name is listed once");

constexpr char32_t max_code_point = 0x10FFFF;

std::optional<char32_t> named_code_point(std::string_view name) {
  const auto* found = std::ranges::lower_bound(entities_by_name, name, {}, &Entity::name);
  // lower_bound stops at the first name not below the one sought: "am" lands on amp and "zz" runs
  // off the end, so both tests are needed, the end first.
  if (found == entities_by_name.end() || found->name != name) return std::nullopt;
  return found->code_point;
}

int digit_value(char c, std::uint32_t base) {
  // Letters count in base 16 alone, so "&#1f;" is refused; -1 marks a character that is no digit
  // of the base.
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// digits: what stands between "&#" and ";".
std::optional<char32_t> numeric_code_point(std::string_view digits) {
  std::uint32_t base = 10;
  // Lower-case x alone switches to hexadecimal. "X41" stays decimal and fails on its first
  // character.
  if (digits.starts_with('x')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // "&#;" and "&#x;" end here; otherwise the untouched 0 below would pass as U+0000.
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    const int digit = digit_value(c, base);
    if (digit < 0) return std::nullopt;
    // "x41" goes 4, then 4 x 16 + 1 = 65, the letter A. The largest value possible here is
    // 0x10FFFF x 16 + 15 = 0x10FFFFF, well inside 32 bits.
    value = value * base + static_cast<std::uint32_t>(digit);
    // Checked at every digit, so the value never wraps around 32 bits.
    if (value > max_code_point) return std::nullopt;
  }
  // Surrogates are halves of UTF-16 pairs and have no UTF-8 form. Zero is let through: "&#0;"
  // gives U+0000.
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return value;
}

// body: what stands between "&" and the next ";".
std::optional<char32_t> reference_code_point(std::string_view body) {
  // "&;" has an empty body, on which front() would be undefined.
  if (body.empty()) return std::nullopt;
  if (body.front() == '#') return numeric_code_point(body.substr(1));
  return named_code_point(body);
}

}  // namespace

std::expected<std::string, HtmlReferenceError> unescape_html(std::string_view text) {
  std::string out;
  // Enough for any result: a reference that decodes takes at least four bytes, as in "&lt;", and a
  // UTF-8 character at most four.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    // A reference always runs to the next ";", whatever stands between.
    const std::size_t semicolon = text.find(';', amp + 1);
    if (semicolon == std::string_view::npos) return std::unexpected(HtmlReferenceError{amp});
    // In "a &lt; b" amp is 2 and semicolon 5, so two characters from position 3 make "lt". In "a &
    // b &lt;" the body is " b &lt", no known name, and the error points at 2.
    const auto code_point = reference_code_point(text.substr(amp + 1, semicolon - amp - 1));
    if (!code_point) return std::unexpected(HtmlReferenceError{amp});
    append_utf8(out, *code_point);
    // Going on behind the ";" keeps decoded characters from being read again: "&amp;lt;" gives
    // "&lt;", not a less-than sign.
    pos = semicolon + 1;
  }
  return out;
}

}  // namespace quillpost
