/*
 * Checks how quote_text turns an answered message into marked lines, from a table of texts, limits
 * and expected quotes.
 */
#include <gtest/gtest.h>

#include "editor/quote_text.h"

namespace zq::editor {
namespace {

using Lines = std::vector<std::string>;

TEST(QuoteText, AnsweredLinesBehindTheMark) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max_lines;
        Lines quoted;
    };
    // A quoted line holds at most 77 characters, the mark and 76 of the text. The zero-byte case
    // passes its length of 15 explicitly, because a plain literal would end at the zero and never
    // test what follows it.
    const Case cases[] = {
        {"plain", "Hello\rthere\r", 99, {">Hello", ">there"}},
        {"a last line without CR", "one\rtwo", 99, {">one", ">two"}},
        {"blank lines at the top go, inner ones keep a blank", "\r\rone\r\rtwo\r", 99, {">one", " ", ">two"}},
        {"network control lines are left out",
         "AREA:TEST\r\x01MSGID: 1:2/3\rbody\r--- ZQ-BBS\rSEEN-BY: 1/2 3/4\r", 99, {">body", ">--- ZQ-BBS"}},
        {"long lines are cut", std::string(100, 'x') + "\r", 99, {">" + std::string(76, 'x')}},
        {"up to the first zero byte", std::string("one\rtwo\r\0three\r", 15), 99, {">one", ">two"}},
        {"at most max_lines lines", "a\rb\rc\rd\r", 2, {">a", ">b"}},
        {"line feeds after the returns", "one\r\ntwo\r\n", 99, {">one", ">two"}},
        {"nothing", "", 99, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quote_text(c.text, c.max_lines), c.quoted);
    }
}

}  // namespace
}  // namespace zq::editor
