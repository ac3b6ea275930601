// minisign checks against keys and signatures written by the minisign program.
#include <gtest/gtest.h>

#include "shell/updater/minisign.hpp"
#include "shell/updater/minisign_tool.hpp"

namespace pellora::shell::updater {
namespace {

using testing::MinisignKey;

// Views the string's characters as bytes without copying, so the span is valid only while `s`
// lives and is unchanged.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class Minisign : public ::testing::Test {
 protected:
  // Parses the key in the form the build setting takes (base64 of the whole public key file); a
  // refused parse is recorded with the parser's own message.
  static PublicKey public_key(const MinisignKey& k) {
    auto parsed = parse_public_key(k.public_base64());
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }
  static Signature signature(const std::string& text) {
    auto parsed = parse_signature(text);
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }

  const MinisignKey& key_ = testing::test_keys().trusted;
  const MinisignKey& other_ = testing::test_keys().other;
  // The literal is split after "\x7f" so the following E and F are not read as more hex digits;
  // the explicit length 21 is that 1 byte plus the 20 of the rest.
  const std::string release_ = std::string("\x7f" "ELF the new program\n", 21) + std::string(100'000, 'x');
};

TEST_F(Minisign, AcceptsBothSigningFormsOfTheRightFile) {
  for (const bool legacy : {false, true}) {
    const Signature sig = signature(key_.sign(release_, legacy));
    // A legacy signature covers the file itself, so it must parse as not prehashed; the default
    // one signs the BLAKE2b-512 digest.
    EXPECT_EQ(sig.prehashed, !legacy);
    const auto ok = verify(public_key(key_), sig, bytes(release_));
    EXPECT_TRUE(ok) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
  }
}

TEST_F(Minisign, RefusesAnythingButTheSignedBytesUnderTheTrustedKey) {
  std::string tampered = release_;
  // One flipped bit, one byte cut off the end, an empty span and the other key's public key: each
  // must fail in both signing forms.
  tampered[5000] ^= 1;
  const std::string truncated = release_.substr(0, release_.size() - 1);
  for (const bool legacy : {false, true}) {
    const Signature sig = signature(key_.sign(release_, legacy));
    EXPECT_FALSE(verify(public_key(key_), sig, bytes(tampered))) << legacy;
    EXPECT_FALSE(verify(public_key(key_), sig, bytes(truncated))) << legacy;
    EXPECT_FALSE(verify(public_key(key_), sig, {})) << legacy;
    EXPECT_FALSE(verify(public_key(other_), sig, bytes(release_))) << legacy;
  }
}

TEST_F(Minisign, AKeyIdChangedToMatchDoesNotHelpAForeignSignature) {
  Signature sig = signature(other_.sign(release_));
  const PublicKey trusted = public_key(key_);
  // With the key id forced to match, the refusal has to come from the signature check itself,
  // hence the plain mismatch message rather than one about the key.
  sig.key_id = trusted.key_id;
  const auto result = verify(trusted, sig, bytes(release_));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the update does not match its signature");
}

TEST_F(Minisign, AnAlteredTrustedCommentIsRefused) {
  const std::string text = key_.sign(release_, false, "timestamp:1700000000\tfile:pellora-disk");
  std::string altered = text;
  altered.replace(altered.find("1700000000"), 10, "1800000000");
  // The untouched signature passing first shows the later refusal comes only from the changed
  // trusted comment, since the release bytes stay the same.
  ASSERT_TRUE(verify(public_key(key_), signature(text), bytes(release_)));
  const auto result = verify(public_key(key_), signature(altered), bytes(release_));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the trusted comment of the update's signature does not match");
}

TEST_F(Minisign, MalformedSignatureFilesAreRefused) {
  const std::string good = key_.sign(release_);
  // Returns line n, counted from 0, without its newline, by skipping n newlines: 0 is the
  // untrusted comment, 1 the signature, 2 the trusted comment, 3 the global signature.
  const auto line = [&](int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = good.find('\n', start) + 1;
    return good.substr(start, good.find('\n', start) - start);
  };
  std::string unknown_algorithm = *decode_base64(line(1));
  // Changes one byte of the decoded signature and re-encodes it, so only that byte differs from a
  // good signature.
  unknown_algorithm[1] = 'X';
  const std::string cases[] = {
      "",
      line(0) + "\n" + line(1) + "\n" + line(2) + "\n",                                   // no global signature
      "comment\n" + line(1) + "\n" + line(2) + "\n" + line(3) + "\n",                     // no untrusted comment
      line(0) + "\n" + line(1) + "\nnote\n" + line(3) + "\n",                             // no trusted comment
      line(0) + "\n" + line(1).substr(4) + "\n" + line(2) + "\n" + line(3) + "\n",        // cut signature
      line(0) + "\n" + testing::base64(unknown_algorithm) + "\n" + line(2) + "\n" + line(3) + "\n",
      line(0) + "\n" + line(1) + "\n" + line(2) + "\n" + line(3) + "\n" + "extra\n",
  };
  for (const std::string& text : cases) EXPECT_FALSE(parse_signature(text)) << text;
  // CRLF line ends read the same.
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(public_key(key_), signature(crlf), bytes(release_)));
}

TEST_F(Minisign, MalformedPublicKeysAreRefused) {
  const std::string file = testing::read_file(key_.public_path());
  // The text between the first and last newline, that is, the key line of a two-line key file
  // without its comment line.
  const std::string key_line = file.substr(file.find('\n') + 1, file.rfind('\n') - file.find('\n') - 1);
  for (const std::string& text :
       {std::string("not base64!"), testing::base64(key_line), testing::base64("untrusted comment: x\nAAAA\n"),
        testing::base64("untrusted comment: x\n" + key_line.substr(0, 40) + "\n")}) {
    EXPECT_FALSE(parse_public_key(text)) << text;
  }
  // The same file, whole and encoded, is accepted, so the refusals above come from the damage
  // alone.
  EXPECT_TRUE(parse_public_key(key_.public_base64()));
}

}  // namespace
}  // namespace pellora::shell::updater
