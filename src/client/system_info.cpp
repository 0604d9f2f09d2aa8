/*
 * Turns a locale name into a language and a country, and builds from them the JSON text that
 * describes the platform. The parser cuts the name down to its locale part, expands it through the
 * alias table, then maps the two halves through a table each. A lookup that misses hands its input
 * back, so unlisted names pass through unchanged. The parser depends on its argument alone, while
 * the description reads the locale of the process and is built on first use.
 */
#include "client/system_info.h"

#include <clocale>
#include <string_view>
#include <utility>

#include "config/extended_config.h"
#include "mirelto/json.h"
#include "util/immortal.h"

namespace mirelto::system_info {
namespace {

using Translation = std::pair<std::string_view, std::string_view>;

// The two names that are not ASCII are in ISO 8859-1.
constexpr Translation LOCALE_ALIASES[] = {
    {"ar", "ar_EG"},          {"be", "be_BY"},         {"bg", "bg_BG"},
    {"br", "br_FR"},          {"ca", "ca_ES"},         {"cs", "cs_CZ"},
    {"cz", "cs_CZ"},          {"da", "da_DK"},         {"de", "de_DE"},
    {"el", "el_GR"},          {"en", "en_US"},         {"eo", "eo"},
    {"es", "es_ES"},          {"et", "et_EE"},         {"eu", "eu_ES"},
    {"fi", "fi_FI"},          {"fr", "fr_FR"},         {"ga", "ga_IE"},
    {"gl", "gl_ES"},          {"he", "iw_IL"},         {"hr", "hr_HR"},
    {"hs", "en_US"},          {"hu", "hu_HU"},         {"id", "in_ID"},
    {"in", "in_ID"},          {"is", "is_IS"},         {"it", "it_IT"},
    {"iw", "iw_IL"},          {"ja", "ja_JP"},         {"kl", "kl_GL"},
    {"ko", "ko_KR"},          {"lt", "lt_LT"},         {"lv", "lv_LV"},
    {"mk", "mk_MK"},          {"nl", "nl_NL"},         {"no", "no_NO"},
    {"pl", "pl_PL"},          {"pt", "pt_PT"},         {"ro", "ro_RO"},
    {"ru", "ru_RU"},          {"se", "se_NO"},         {"sk", "sk_SK"},
    {"sl", "sl_SI"},          {"sq", "sq_AL"},         {"sr", "sr_CS"},
    {"su", "fi_FI"},          {"sv", "sv_SE"},         {"th", "th_TH"},
    {"tr", "tr_TR"},          {"ua", "en_US"},         {"uk", "uk_UA"},
    {"vi", "vi_VN"},          {"wa", "wa_BE"},         {"zh", "zh_CN"},
    {"bokmal", "nb_NO"},      {"bokm\345l", "nb_NO"},  {"catalan", "ca_ES"},
    {"croatian", "hr_HR"},    {"czech", "cs_CZ"},      {"danish", "da_DK"},
    {"dansk", "da_DK"},       {"deutsch", "de_DE"},    {"dutch", "nl_NL"},
    {"eesti", "et_EE"},       {"estonian", "et_EE"},   {"finnish", "fi_FI"},
    {"fran\347ais", "fr_FR"}, {"french", "fr_FR"},     {"galego", "gl_ES"},
    {"galician", "gl_ES"},    {"german", "de_DE"},     {"greek", "el_GR"},
    {"hebrew", "iw_IL"},      {"hrvatski", "hr_HR"},   {"hungarian", "hu_HU"},
    {"icelandic", "is_IS"},   {"italian", "it_IT"},    {"japanese", "ja_JP"},
    {"korean", "ko_KR"},      {"lithuanian", "lt_LT"}, {"norwegian", "no_NO"},
    {"nynorsk", "nn_NO"},     {"polish", "pl_PL"},     {"portuguese", "pt_PT"},
    {"romanian", "ro_RO"},    {"russian", "ru_RU"},    {"slovak", "sk_SK"},
    {"slovene", "sl_SI"},     {"slovenian", "sl_SI"},  {"spanish", "es_ES"},
    {"swedish", "sv_SE"},     {"thai", "th_TH"},       {"turkish", "tr_TR"}};

// Applied to the part before "_", after the aliases. It catches names that carry a country and so
// match no alias: "he_IL" becomes "iw" here, just as a bare "he" does by way of "iw_IL".
constexpr Translation LANGUAGE_NAMES[] = {
    {"C", "en"},         {"POSIX", "en"},       {"cz", "cs"},        {"he", "iw"},
    {"hs", "en"},        {"id", "in"},          {"sh", "sr"},        {"su", "fi"},
    {"ua", "en"},        {"catalan", "ca"},     {"croatian", "hr"},  {"czech", "cs"},
    {"danish", "da"},    {"dansk", "da"},       {"deutsch", "de"},   {"dutch", "nl"},
    {"finnish", "fi"},   {"fran\347ais", "fr"}, {"french", "fr"},    {"german", "de"},
    {"greek", "el"},     {"hebrew", "he"},      {"hrvatski", "hr"},  {"hungarian", "hu"},
    {"icelandic", "is"}, {"italian", "it"},     {"japanese", "ja"},  {"norwegian", "no"},
    {"polish", "pl"},    {"portuguese", "pt"},  {"romanian", "ro"},  {"russian", "ru"},
    {"slovak", "sk"},    {"slovene", "sl"},     {"slovenian", "sl"}, {"spanish", "es"},
    {"swedish", "sv"},   {"turkish", "tr"}};

// Applied to what follows the first "_": "sr_YU" gives "CS", the country that a bare "sr" gets
// from its alias "sr_CS".
constexpr Translation COUNTRY_NAMES[] = {{"RN", "US"}, {"UK", "GB"}, {"YU", "CS"}};

/// The text itself when the table does not have it.
template <typename Table>
std::string mapLookup(const Table& table, std::string_view text) {
    // Keys match exactly and by case, so "German" is not found where "german" is.
    for (const auto& [key, value] : table) {
        if (key == text) return std::string(value);
    }
    return std::string(text);
}

std::string describePlatform() {
    // Must precede the query below, since a C++ program starts in the "C" locale. If the
    // environment names an unknown locale, this call changes nothing and the query still returns a
    // name.
    std::setlocale(LC_ALL, "");
    const auto [language, country] = parseLocale(std::setlocale(LC_MESSAGES, nullptr));

    JsonObject description;
    for (const char* unused : {"java_version", "os_arch", "os_name", "os_version"})
        description.insert(unused, "");
    description.insert("mirelto_library", "cpp");
    description.insert("mirelto_library_version", ExtendedConfig::getMireltoVersion());
    description.insert("mirelto_protocol_version", "1.1.0_9");
    description.insert("user_country", country);
    description.insert("user_language", language);
    return description.toJsonString();
}

// Default construction does the work, because `util::immortal` is given no more than a type.
struct Description {
    const std::string text = describePlatform();
};

}  // namespace

// For example, "fr" becomes "fr_FR" and gives "fr" and "FR", while "eo" has no country even as an
// alias and gives "eo" and an empty country.
SystemInfo parseLocale(const char* name) {
    std::string locale = name ? name : "C";
    // Neither name is an alias, so without this step "C" would get "en" from the language table
    // but no country.
    if (locale == "C" || locale == "POSIX") locale = "en_US";
    // A cut at "." also drops a modifier after the encoding: "de_DE.UTF-8@euro" becomes "de_DE".
    // Without an encoding the cut is at "@", and with neither the whole name is kept.
    const auto encoding = locale.find('.');
    locale =
        mapLookup(LOCALE_ALIASES,
                  locale.substr(0, encoding != std::string::npos ? encoding : locale.find('@')));

    const auto separator = locale.find('_');
    // With no separator, `substr` takes the whole text as the language. The country needs its own
    // test, since `npos + 1` wraps to 0 and would yield the whole text again.
    return {mapLookup(LANGUAGE_NAMES, locale.substr(0, separator)),
            separator == std::string::npos
                ? ""
                : mapLookup(COUNTRY_NAMES, locale.substr(separator + 1))};
}

const std::string& getSystemInfoAsJsonString() { return util::immortal<Description>().text; }

}  // namespace mirelto::system_info
