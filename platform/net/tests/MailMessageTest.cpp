/*
 * Checks how header values are encoded, which mail addresses are accepted and how a whole mail is
 * laid out, all on strings and without a server. The helpers undo the encoding independently of
 * the code under test: crlf_lines() cuts a mail into lines, base64_decode() unpacks encoded words
 * and whole_utf8() looks for characters cut in two. A long header is folded, decoded word by word
 * and joined again, and must then equal its input.
 */
#include "platform/net/MailMessage.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/net/NetError.h"

namespace {

// Splits at CR LF only, so a lone LF stays inside its line, where the caller can find it.
// "a\r\n\r\nb\r\n" gives "a", "" and "b". The break is needed because EXPECT does not stop, and
// npos + 2 would wrap round to 1 and start over.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    EXPECT_NE(std::string::npos, end) << "text does not end in CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(MailHeaderTest, ValuesAreCleanedAndEncoded) {
  // CR, LF and tab each become one blank, so CR LF leaves two and the rest of the text stays in
  // the same header. A byte outside ASCII turns the whole value into an encoded word; plain text
  // stays readable.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Rechnung 4711", "Rechnung 4711"},
      {"Rechnung\r\nBcc: x@y.example", "Rechnung  Bcc: x@y.example"},
      {"Tab\there", "Tab here"},
      {"M\xC3\xBCller", "=?utf-8?B?TcO8bGxlcg==?="},
      {"=?", "=?"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(out, net::encode_header_text(in)) << in;
}

std::string base64_decode(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    // Each character adds six bits, and a byte is taken once eight are there. Over four characters
    // count goes 6, 12, 10, 8, which gives a byte at the second, third and fourth and leaves 0.
    // Older bits stay above the new ones, so the mask cuts them off.
    bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// True when the bytes are whole UTF-8 sequences.
bool whole_utf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the length: 0xE2 is below 0xF0, so three bytes, and the two after it
    // must have the form 10xxxxxx.
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > bytes.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(MailHeaderTest, LongTextIsFoldedIntoWordsThatKeepCharactersWhole) {
  // The units mix characters of two and three bytes, of one and four, and of two alone, so a cut
  // at a fixed byte count would split some of them.
  for (const std::string unit : {"\xC3\xA4\xE2\x82\xAC", "x\xF0\x9F\x93\x84", "\xC3\xA4"}) {
    std::string text;
    while (text.size() < 300) text += unit;
    const std::string encoded = net::encode_header_text(text);
    std::istringstream in(encoded);
    std::string joined;
    bool first = true;
    for (std::string line; std::getline(in, line); first = false) {
      // getline() stops at LF and leaves the CR of the fold at the end of the line. Later lines
      // start with the blank that marks a continued header, which is no part of the word.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!first) {
        ASSERT_EQ(' ', line.front());
        line.erase(0, 1);
      }
      EXPECT_LE(line.size(), 76u);
      ASSERT_EQ(0u, line.find("=?utf-8?B?"));
      ASSERT_EQ("?=", line.substr(line.size() - 2));
      // The opening mark has 10 characters and the closing one 2, so a line of 76 carries 64
      // characters of base64, or 48 bytes. Each word is decoded by itself because it has to hold
      // whole characters on its own.
      const std::string word = base64_decode(line.substr(10, line.size() - 12));
      EXPECT_TRUE(whole_utf8(word)) << line;
      joined += word;
    }
    EXPECT_EQ(text, joined);
  }
}

TEST(MailAddressTest, AddressesThatCouldEndEarlyAreRefused) {
  for (const std::string good : {"a@b.example", "vor.nach+tag@sub.b.example"})
    EXPECT_NO_THROW(net::check_mail_address(good)) << good;
  // SMTP writes an address between angle brackets on a command line, so ">" or CR LF inside it
  // would end it early and let the rest be read as something else. A comma would split it in a
  // header list.
  for (const std::string bad : {"", "kein-at", "@b.example", "a@", "a b@c.example", "a@b.example>",
                                "<a@b.example", "a@b.example\r\nRCPT TO:<c@d.example>",
                                "a,b@c.example", "m\xC3\xBCller@b.example"}) {
    try {
      net::check_mail_address(bad);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const net::NetError& e) {
      EXPECT_EQ(net::NetErrorCode::bad_address, e.code());
    }
  }
}

TEST(MailComposeTest, SinglePartMailKeepsItsBlindCopiesOutOfTheHeaders) {
  net::MailMessage m;
  m.from = {"buero@muster.example", ""};
  m.to = {{"kunde@kunde.example", "Kunde"}, {"zwei@kunde.example", "O'Neil \"Zwei\""}};
  m.bcc = {{"archiv@muster.example", "Archiv"}};
  m.subject = "Test";
  // The 300 characters without a break would go past the line limit if the body were sent as it
  // is; base64 wraps them. The bare LF must not show up in the result either, which the loop below
  // checks line by line.
  m.body = std::string(300, 'x') + "\n\xC3\xBC";
  const std::string text = net::compose_mail(m);
  const auto lines = crlf_lines(text);
  EXPECT_EQ(std::string::npos, text.find("archiv@"));
  EXPECT_EQ(std::string::npos, text.find("multipart"));
  EXPECT_NE(std::string::npos, text.find("\r\nFrom: buero@muster.example\r\n"));
  EXPECT_NE(std::string::npos,
            text.find("\r\nTo: Kunde <kunde@kunde.example>,\r\n \"O'Neil \\\"Zwei\\\"\" <zwei@kunde.example>\r\n"));
  EXPECT_NE(std::string::npos,
            text.find("\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n"));
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), 78u) << line;
    EXPECT_EQ(std::string::npos, line.find('\n'));
  }
}

}  // namespace
