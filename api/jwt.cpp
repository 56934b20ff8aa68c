/*
 * Builds, signs, checks and reads the API's tokens. CreateToken writes the claims as JSON and
 * signs them through the calling thread's ThreadMac. VerifyJWT takes a token apart again,
 * recomputes that signature and only then looks at the expiry. The claim readers decode the
 * payload without either check, so they have to come after a successful verification. Between
 * threads only the key source is shared, under a mutex; the MAC context and the tokens kept after
 * verification are per thread and need no lock.
 */
#include "api/jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/logfile.h"
#include "platform/base64.h"
#include "platform/clock.h"

namespace vek {

namespace {

// Logged for a token that cannot be taken apart and for an exception while checking. A wrong
// algorithm, signature or expiry is refused without a log line.
constexpr std::string_view kVerifyError = "Fehler beim Verifizieren des JWT-API-Tokens";
constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

// Guards g_keySource only while it is set or copied, not while it is called.
std::mutex g_keyMu;
std::function<std::string()> g_keySource;

// The HMAC SHA-256 of each thread, kept with the key it was last given: the
// algorithm is fetched and the key's pads are computed once, not for every
// token checked. Freed (and the key wiped) when the thread ends.
class ThreadMac {
 public:
  ThreadMac() = default;
  // Not copyable: a copy would hold the same raw OpenSSL pointers and free them a second time.
  ThreadMac(const ThreadMac&) = delete;
  ThreadMac& operator=(const ThreadMac&) = delete;
  ~ThreadMac() {
    EVP_MAC_CTX_free(ctx_);
    EVP_MAC_free(mac_);
    if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
  }

  // The MAC of input under key into out (EVP_MAX_MD_SIZE bytes); false on a failure.
  bool Sign(std::string_view input, std::string_view key, unsigned char* out, std::size_t& len) {
    // Created at the first use. If one of the two steps fails, the next call tries again from that
    // step, since mac_ is kept once it has been fetched.
    if (!ctx_) {
      if (!mac_) mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
      if (mac_) ctx_ = EVP_MAC_CTX_new(mac_);
      if (!ctx_) return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    // keyed_ is needed besides the comparison: key_ starts out empty, so an empty key would
    // otherwise look as if it were already set in a fresh context.
    if (!keyed_ || key != key_) {
      // Cleared before the init, so that if it fails, the next call sets the key anew even when it
      // equals the old key_.
      keyed_ = false;
      char digest[] = "SHA256";
      // The length 0 makes OpenSSL measure the text itself. The parameter only points to digest,
      // which must therefore live until EVP_MAC_init has returned.
      const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
      if (!EVP_MAC_init(ctx_, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params)) return false;
      // Wiped before the assignment, which may move to a new buffer or write a shorter key and
      // leave old key bytes in memory.
      if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
      key_.assign(key);
      keyed_ = true;
    } else if (!EVP_MAC_init(ctx_, nullptr, 0, nullptr)) {  // the same key again
      keyed_ = false;
      return false;
    }
    // After a failure halfway the state of the context is not relied on: clearing keyed_ forces a
    // full init with the key next time.
    if (!EVP_MAC_update(ctx_, bytes, input.size()) || !EVP_MAC_final(ctx_, out, &len, EVP_MAX_MD_SIZE)) {
      keyed_ = false;
      return false;
    }
    return true;
  }

 private:
  EVP_MAC* mac_ = nullptr;
  EVP_MAC_CTX* ctx_ = nullptr;
  std::string key_;
  bool keyed_ = false;
};

// Gives the 32 raw bytes of the MAC, not text. A failure raises; token creation turns that into an
// empty text and VerifyJWT into false, while PasswordFingerprint passes it on.
std::string Sign(std::string_view input, std::string_view key) {
  thread_local ThreadMac mac;
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  std::size_t len = 0;
  if (!mac.Sign(input, key, out.data(), len)) throw std::runtime_error("HMAC fehlgeschlagen");
  return std::string(reinterpret_cast<const char*>(out.data()), len);
}

long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(clock::Now().time_since_epoch())
      .count();
}

// Optional claims are left out rather than written empty or false, which the readers take as the
// same. With now = 1000 the token gets iat 1000 and exp 2800.
std::string CreateToken(std::string_view user, std::string_view role, bool api,
                        std::string_view issuer, std::string_view key, const RefreshChain* chain = nullptr) {
  // HMAC would accept an empty key, and then anybody could compute the signature.
  if (key.empty()) throw std::runtime_error("Kein Schlüssel gesetzt");
  const long long now = NowSeconds();
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("sub");
  w.String(user.data(), static_cast<rapidjson::SizeType>(user.size()));
  w.Key("iat");
  w.Int64(now);
  w.Key("exp");
  w.Int64(now + kJWTLifetime.count());
  w.Key("iss");
  w.String(issuer.data(), static_cast<rapidjson::SizeType>(issuer.size()));
  if (!role.empty()) {
    w.Key("Ort");
    w.String(role.data(), static_cast<rapidjson::SizeType>(role.size()));
  }
  if (api) {
    w.Key("API");
    w.Bool(true);
  }
  if (chain) {
    w.Key("auth_time");
    w.Int64(chain->loginTime);
    w.Key("pwf");
    w.String(chain->fingerprint.data(), static_cast<rapidjson::SizeType>(chain->fingerprint.size()));
  }
  w.EndObject();
  std::string signingInput = Base64UrlEncode(kHeader) + "." +
                             Base64UrlEncode(std::string_view(buf.GetString(), buf.GetSize()));
  // The signature covers the encoded text, dot included, so VerifyJWT can check the token's own
  // characters without writing the JSON again.
  return signingInput + "." + Base64UrlEncode(Sign(signingInput, key));
}

// Views into the token given to Split; they must not outlive its text.
struct Parts {
  std::string_view header, payload, signature;
};

// Splits into exactly three parts; false otherwise.
bool Split(std::string_view token, Parts& p) {
  // For "aa.bb.cc" a is 2 and b is 5, giving "aa", "bb" and "cc". An empty signature passes here
  // and is left to VerifyJWT; an empty header or payload does not.
  const auto a = token.find('.');
  if (a == std::string_view::npos) return false;
  const auto b = token.find('.', a + 1);
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos)
    return false;
  p.header = token.substr(0, a);
  p.payload = token.substr(a + 1, b - a - 1);
  p.signature = token.substr(b + 1);
  return !p.header.empty() && !p.payload.empty();
}

// The JSON object of a part; false when it is not one.
bool ParseObject(std::string_view part, rapidjson::Document& doc) {
  std::string json;
  if (!Base64UrlDecode(part, json)) return false;
  // Parse copies the strings into the document, so doc stays valid after json is gone.
  doc.Parse(json.data(), json.size());
  return !doc.HasParseError() && doc.IsObject();
}

// The payload of a token, checked only for its form; raises otherwise.
void ReadPayload(std::string_view token, rapidjson::Document& doc) {
  Parts p;
  if (!Split(token, p) || !ParseObject(p.payload, doc))
    throw std::runtime_error("Token kann nicht gelesen werden");
}

// A null claim reads like an absent one; any other value that is not a text raises with the
// claim's name.
std::string ClaimText(std::string_view token, const char* name) {
  rapidjson::Document doc;
  ReadPayload(token, doc);
  auto it = doc.FindMember(name);
  if (it == doc.MemberEnd() || it->value.IsNull()) return {};
  if (!it->value.IsString()) throw std::runtime_error(std::string("Claim ") + name + " ist kein Text");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// Turns a failure into a log line and the empty text, so callers must check for an empty token.
std::string MakeRefreshToken(std::string_view user, std::string_view role, std::string_view key,
                             const RefreshChain* chain) {
  try {
    return CreateToken(user, role, false, kRefreshIssuer, key, chain);
  } catch (const std::exception& e) {
    addlogsync(std::string("[ERROR] [JWT] Refresh-Token konnte nicht erstellt werden. "
                           "Fehlerbeschreibung: ") + e.what());
    return {};
  }
}

}  // namespace

void SetJWTKeySource(std::function<std::string()> source) {
  std::lock_guard lock(g_keyMu);
  g_keySource = std::move(source);
}

std::string CurrentJWTKey() {
  // The source is copied under the lock and called outside it, so a slow source holds up nobody
  // and one that calls SetJWTKeySource does not deadlock.
  std::function<std::string()> source;
  {
    std::lock_guard lock(g_keyMu);
    source = g_keySource;
  }
  return source ? source() : std::string();
}

std::string Base64UrlEncode(std::string_view bytes) { return base64::EncodeUrl(bytes); }

bool Base64UrlDecode(std::string_view text, std::string& out) {
  auto bytes = base64::DecodeUrl(text);
  // On a failure out is emptied, so no earlier content is left in it.
  out = bytes ? std::move(*bytes) : std::string();
  return bytes.has_value();
}

std::string CreateAccessToken(std::string_view user, std::string_view role, bool api,
                              std::string_view key) {
  try {
    return CreateToken(user, role, api, kAccessIssuer, key);
  } catch (const std::exception& e) {
    addlogsync(std::string("[ERROR] [JWT] Access-Token konnte nicht erstellt werden. "
                           "Fehlerbeschreibung: ") + e.what());
    return {};
  }
}

std::string CreateAccessToken(std::string_view user, std::string_view role, bool api) {
  return CreateAccessToken(user, role, api, CurrentJWTKey());
}

std::string CreateRefreshToken(std::string_view user, std::string_view role,
                               std::string_view key) {
  return MakeRefreshToken(user, role, key, nullptr);
}

std::string CreateRefreshToken(std::string_view user, std::string_view role, const RefreshChain& chain,
                               std::string_view key) {
  return MakeRefreshToken(user, role, key, &chain);
}

std::string CreateRefreshToken(std::string_view user, std::string_view role, const RefreshChain& chain) {
  return CreateRefreshToken(user, role, chain, CurrentJWTKey());
}

// The prefix holds a line feed, which the base64url text of a token never does, so a fingerprint
// can never serve as part of a token's signature. Only A to Z are lowered; bytes of other letters
// count as they are.
std::string PasswordFingerprint(std::string_view user, std::string_view storedHash, std::string_view key) {
  // Name and hash apart by a byte neither holds, so no two pairs give one input.
  std::string input = "pwf\n";
  for (char c : user) input += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  input += '\0';
  input.append(storedHash);
  // 16 of the 32 bytes are kept, which makes 22 characters without padding.
  return Base64UrlEncode(Sign(input, key).substr(0, 16));
}

std::string PasswordFingerprint(std::string_view user, std::string_view storedHash) {
  return PasswordFingerprint(user, storedHash, CurrentJWTKey());
}

std::string CreateRefreshToken(std::string_view user, std::string_view role) {
  return CreateRefreshToken(user, role, CurrentJWTKey());
}

bool VerifyJWT(std::string_view token, std::string_view key) {
  try {
    Parts p;
    rapidjson::Document header, payload;
    std::string signature;
    if (!Split(token, p) || !ParseObject(p.header, header) || !ParseObject(p.payload, payload) ||
        !Base64UrlDecode(p.signature, signature)) {
      addlogsync(kVerifyError);
      return false;
    }
    // Only HS256: "none", other HMAC sizes and public-key algorithms are refused.
    auto alg = header.FindMember("alg");
    // Compared with its stored length, so a value with a NUL after "HS256" does not pass.
    if (alg == header.MemberEnd() || !alg->value.IsString() ||
        std::string_view(alg->value.GetString(), alg->value.GetStringLength()) != "HS256")
      return false;
    // Needed before Sign, which would compute a MAC for an empty key too and so accept tokens
    // signed with none.
    if (key.empty()) return false;
    // Header, dot and payload as they stand in the token: for "aa.bb.cc" the first 2 + 1 + 2 = 5
    // characters.
    const std::string signingInput(token.substr(0, p.header.size() + 1 + p.payload.size()));
    const std::string expected = Sign(signingInput, key);
    // The lengths come first because CRYPTO_memcmp reads expected.size() bytes from both sides.
    if (signature.size() != expected.size() ||
        CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0)
      return false;
    auto exp = payload.FindMember("exp");
    if (exp == payload.MemberEnd() || !exp->value.IsNumber()) return false;
    // The second of the expiry still counts: exp 2800 is accepted at 2800 and refused at 2801.
    return exp->value.GetDouble() >= static_cast<double>(NowSeconds());
  } catch (const std::exception&) {
    addlogsync(kVerifyError);
    return false;
  }
}

bool VerifyJWT(std::string_view token) { return VerifyJWT(token, CurrentJWTKey()); }

std::string GetJWTSub(std::string_view token) { return ClaimText(token, "sub"); }
std::string GetJWTOrt(std::string_view token) { return ClaimText(token, "Ort"); }
std::string GetJWTIss(std::string_view token) { return ClaimText(token, "iss"); }

// A token that cannot be read raises; only missing or mistyped claims give nothing. A time with a
// fraction is no Int64 and counts as mistyped.
std::optional<RefreshChain> GetJWTRefreshChain(std::string_view token) {
  rapidjson::Document doc;
  ReadPayload(token, doc);
  auto time = doc.FindMember("auth_time");
  auto fingerprint = doc.FindMember("pwf");
  if (time == doc.MemberEnd() || !time->value.IsInt64() || fingerprint == doc.MemberEnd() ||
      !fingerprint->value.IsString())
    return std::nullopt;
  return RefreshChain{time->value.GetInt64(),
                      std::string(fingerprint->value.GetString(), fingerprint->value.GetStringLength())};
}

std::optional<JWTClaims> ReadJWTClaims(std::string_view token) {
  rapidjson::Document doc;
  Parts p;
  if (!Split(token, p) || !ParseObject(p.payload, doc)) return std::nullopt;
  JWTClaims claims;
  auto api = doc.FindMember("API");
  claims.api = api != doc.MemberEnd() && api->value.IsBool() && api->value.GetBool();
  // Three outcomes: empty text for an absent or null claim, the text itself, and nothing for
  // another type, where ClaimText would raise.
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto it = doc.FindMember(name);
    if (it == doc.MemberEnd() || it->value.IsNull()) return std::string();
    if (!it->value.IsString()) return std::nullopt;
    return std::string(it->value.GetString(), it->value.GetStringLength());
  };
  claims.sub = text("sub");
  claims.ort = text("Ort");
  auto exp = doc.FindMember("exp");
  // With 0 the claims count as long expired in VerifiedJWTClaims.
  claims.exp = exp != doc.MemberEnd() && exp->value.IsNumber() ? exp->value.GetDouble() : 0;
  return claims;
}

namespace {

// The tokens this thread verified last, each with the key it was verified
// under (a few: a client sends the same token until it refreshes it).
struct KeptToken {
  std::string token, key;
  JWTClaims claims;
};

class KeptTokens {
 public:
  static constexpr std::size_t kSize = 8;
  KeptTokens() = default;
  KeptTokens(const KeptTokens&) = delete;
  KeptTokens& operator=(const KeptTokens&) = delete;
  ~KeptTokens() {
    for (KeptToken& k : kept_)
      if (!k.key.empty()) OPENSSL_cleanse(k.key.data(), k.key.size());
  }
  // Compared in constant time: a kept token is somebody's credential, and
  // the time of a comparison must not tell how much of it a guess matched.
  const KeptToken* Find(std::string_view token, std::string_view key) const {
    // Unused slots hold an empty token and key; the test for an empty key keeps them from
    // matching. As the key is compared too, tokens kept under an earlier key are no longer found
    // once it changes.
    for (const KeptToken& k : kept_)
      if (!key.empty() && Same(k.token, token) && Same(k.key, key)) return &k;
    return nullptr;
  }
  // Fills the slots in a ring: after slot 7 next_ returns to 0, so the ninth token replaces the
  // first. This also overwrites what a pointer from Find refers to, so such a pointer must not be
  // used after the next Keep.
  void Keep(std::string_view token, std::string_view key, const JWTClaims& claims) {
    KeptToken& k = kept_[next_];
    next_ = (next_ + 1) % kSize;
    if (!k.key.empty()) OPENSSL_cleanse(k.key.data(), k.key.size());
    k.token.assign(token);
    k.key.assign(key);
    k.claims = claims;
  }

 private:
  // Unequal lengths end the comparison at once; otherwise CRYPTO_memcmp would read past the
  // shorter text.
  static bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
  }

  std::array<KeptToken, kSize> kept_;
  std::size_t next_ = 0;
};

KeptTokens& ThreadKeptTokens() {
  // A token kept by one thread is unknown to the others, so each of them verifies it once for
  // itself.
  thread_local KeptTokens kept;
  return kept;
}

}  // namespace

std::optional<JWTClaims> VerifiedJWTClaims(std::string_view token) {
  const std::string key = CurrentJWTKey();
  const KeptToken* kept = ThreadKeptTokens().Find(token, key);
  // The signature is not computed again, but the expiry is tested at every call, since a token may
  // run out while it is kept.
  if (!kept || !(kept->claims.exp >= static_cast<double>(NowSeconds()))) return std::nullopt;
  return kept->claims;
}

// Checks nothing itself: a token passed here without a successful VerifyJWT would afterwards be
// taken as verified.
void KeepVerifiedJWT(std::string_view token, const JWTClaims& claims) {
  ThreadKeptTokens().Keep(token, CurrentJWTKey(), claims);
}

bool GetJWTAPI(std::string_view token) {
  rapidjson::Document doc;
  ReadPayload(token, doc);
  auto it = doc.FindMember("API");
  // Only the JSON value true counts; 1 or "true" gives false.
  return it != doc.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

long long GetJWTExp(std::string_view token) {
  rapidjson::Document doc;
  ReadPayload(token, doc);
  auto it = doc.FindMember("exp");
  if (it == doc.MemberEnd() || !it->value.IsNumber()) return 0;
  // A fraction is cut off: 2800.9 gives 2800.
  return static_cast<long long>(it->value.GetDouble());
}

}  // namespace vek
