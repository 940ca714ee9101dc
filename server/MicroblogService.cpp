// The microblog stand-in: an OAuth 2 authorisation server (authorisation
// code with PKCE S256, refresh tokens, expiry) and a post endpoint, enough
// for the app's sharing channel to do a real authorised post.
#include "Crypto.h"
#include "Http.h"
#include "LoginThrottle.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using Values::integerOf;
using Values::member;
using Values::textOf;

constexpr int kPasswordIterations = 60000;
// Codes live 120 s, in milliseconds, because expiresAt is compared with Crypto::nowMs().
constexpr std::int64_t kCodeLifetimeMs = 120 * 1000;
// In seconds, because it is reported as expires_in; issueTokens multiplies by 1000 for the stored
// expiresAt.
constexpr std::int64_t kAccessLifetimeS = 3600;
// 30 days is 2,592,000,000 ms, past the range of a 32-bit int, so the product is formed in long
// long.
constexpr std::int64_t kRefreshLifetimeMs = 30LL * 24 * 3600 * 1000;
// The service's own limit on a post, in characters (Unicode code points).
constexpr std::size_t kPostCharacters = 140;
// Byte limit on state, checked in checkedRequest; its error text repeats 512, so the two change
// together.
constexpr std::size_t kStateBytes = 512;
// Upper bound of the timeline's count parameter; the lower bound is 1.
constexpr std::int64_t kTimelineMax = 100;
// Failed logins: per account and per client address, within five minutes.
constexpr std::size_t kFailuresPerAccount = 5;
// The per-address limit is four times the per-account one, and both share the same window.
constexpr std::size_t kFailuresPerAddress = 20;
// 5 * 60 * 1000 = 300000 ms.
constexpr std::int64_t kFailureWindowMs = 5 * 60 * 1000;
// Used and expired codes are kept an hour (a code offered again within it
// still revokes what it gave); expired tokens a day (so that they are told
// apart from unknown ones), and then purged.
constexpr std::int64_t kCodeKeepMs = 3600 * 1000;
// 24 * 3600 * 1000 = 86,400,000 ms, again formed in long long.
constexpr std::int64_t kExpiredTokenKeepMs = 24LL * 3600 * 1000;

// A refusal from the token exchange, held until its transaction has committed and then written by
// sendOAuthError.
struct OAuthError
{
    int status;
    std::string error;
    std::string description;
};

// Writes the status and a JSON body with error and error_description; only a 401 also gets a
// Bearer WWW-Authenticate header, and that includes the 401 for a bad client secret.
void sendOAuthError(Http::Response &res, const OAuthError &failure)
{
    res.status = failure.status;
    if (failure.status == 401)
        res.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    res.setContent(Json{{"error", failure.error}, {"error_description", failure.description}}.dump(),
                    "application/json; charset=utf-8");
}

// Replaces the five characters special in HTML text and quoted attributes, so that a"<b becomes
// a&quot;&lt;b. It is used for the app name, the problem text and the hidden field values.
std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Keeps letters, digits and - . _ ~ and writes every other byte as %XX in upper-case hex. UTF-8 is
// encoded byte by byte, so "a b&" becomes a%20b%26. It is used for state in redirect queries.
std::string percentEncode(const std::string &text)
{
    static const char *const hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble, then the low one: byte 0xE9 gives "E" and then "9".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Code points of a UTF-8 text; nothing when it is not well-formed UTF-8
// (overlong forms, surrogates and code points past U+10FFFF are not).
std::optional<std::size_t> characterCount(const std::string &text)
{
    // count grows once per loop turn while i jumps by the sequence length, so count ends as the
    // number of code points, and an empty text gives 0.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        // byte(k) reads relative to the start of the current sequence; bytes past the first are
        // read only after the bound check below.
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const unsigned lead = byte(0);
        std::size_t length = 0;
        // The default second-byte range is any continuation byte; the E0, ED, F0 and F4 leads
        // narrow it.
        unsigned low = 0x80; // the range of the second byte
        unsigned high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0 the second byte must be A0..BF, since E0 80..9F would be overlong; after ED
            // it is at most 9F, which keeps out the surrogates D800..DFFF.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // After F0 the second byte is at least 90 (no overlong forms), and after F4 at most
            // 8F, which caps at U+10FFFF. Leads F5..FF keep length 0.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        // length 0 means a stray continuation byte or an invalid lead; the second test catches a
        // sequence cut off at the end of the text.
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        // Example: "é" is C3 A9; A9 lies in 80..BF, so it counts as one character, and "€" (E2 82
        // AC) likewise.
        if (length > 1 && (byte(1) < low || byte(1) > high))
            return std::nullopt;
        // Bytes after the second need only the 10xxxxxx form, which (byte >> 6) == 2 tests.
        for (std::size_t k = 2; k < length; ++k)
            if ((byte(k) >> 6) != 2)
                return std::nullopt;
        i += length;
    }
    return count;
}

// Native apps get their answer on a loopback port of their own choosing
// (RFC 8252): only http://127.0.0.1:PORT/... or http://localhost:PORT/... .
bool isLoopbackRedirect(const std::string &uri)
{
    // rfind(prefix, 0) == 0 is a starts-with test; a URI that matches neither prefix falls through
    // to false.
    for (const std::string prefix : {"http://127.0.0.1:", "http://localhost:"}) {
        if (uri.rfind(prefix, 0) != 0)
            continue;
        std::size_t i = prefix.size();
        const std::size_t digits = i;
        long port = 0;
        // Reads at most five digits, building the port as it goes.
        while (i < uri.size() && std::isdigit(static_cast<unsigned char>(uri[i])) && i - digits < 5)
            port = port * 10 + (uri[i++] - '0');
        if (i == digits || port < 1 || port > 65535 || (i < uri.size() && uri[i] != '/'))
            return false;
        // Control characters anywhere refuse the address. '#' is refused too, as a fragment would
        // swallow the code and state appended as a query; so are quotes, angle brackets, space and
        // backslash.
        const bool control = std::any_of(uri.begin(), uri.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        });
        return !control && uri.find_first_of("#<>\"' \\") == std::string::npos;
    }
    return false;
}

// True only when the length lies in [low, high] and every character is unreserved. Challenges must
// be exactly 43 characters, the base64url length of a SHA-256 digest without padding; verifiers
// may be 43 to 128.
bool isPkceText(const std::string &text, std::size_t low, std::size_t high)
{
    if (text.size() < low || text.size() > high)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

// What the authorisation page carries from the app's request to the login.
struct AuthorizeRequest
{
    std::string clientId;
    // Taken from microblog_apps by checkedRequest, never from the request; the other fields come
    // from the parameters.
    std::string appName;
    std::string redirectUri;
    std::string state;
    std::string challenge;
};

// One instance serves every route, shared through installMicroblogService. Its handlers share the
// database in m_ctx and the two failure throttles.
class Microblog
{
public:
    // Keeps a reference, so the context must outlive this object.
    explicit Microblog(ServiceContext &context) : m_ctx(context) {}

    void authorizePage(const Http::Request &req, Http::Response &res);
    void authorizeLogin(const Http::Request &req, Http::Response &res);
    void token(const Http::Request &req, Http::Response &res);
    void post(const Http::Request &req, Http::Response &res);
    void timeline(const Http::Request &req, Http::Response &res);
    void expireTokens(const Http::Request &req, Http::Response &res);
    void counts(const Http::Request &req, Http::Response &res);

private:
    AuthorizeRequest checkedRequest(const Http::Params &params);
    void loginForm(Http::Response &res, const AuthorizeRequest &request, const std::string &problem);
    std::optional<std::int64_t> checkAccount(const std::string &account, const std::string &password);
    Json issueTokens(const std::string &clientId, std::int64_t uid, const std::string &codeHash);
    void purgeStale(std::int64_t now);

    ServiceContext &m_ctx;
    // Keyed by account name, known or not; it is cleared on a successful login.
    LoginThrottle m_accountFailures{kFailuresPerAccount, kFailureWindowMs};
    // Keyed by remote address; it is never cleared here, so failures from one address count for
    // the whole window.
    LoginThrottle m_addressFailures{kFailuresPerAddress, kFailureWindowMs};
};

// Errors before the redirect address is trusted are shown on the page, never
// sent to that address.
AuthorizeRequest Microblog::checkedRequest(const Http::Params &params)
{
    AuthorizeRequest request;
    request.clientId = params.text("client_id").value_or("");
    request.redirectUri = params.text("redirect_uri").value_or("");
    request.state = params.text("state").value_or("");
    request.challenge = params.text("code_challenge").value_or("");
    // The database lock is held only for the lookup, not for the checks that follow.
    std::vector<Database::Row> rows;
    {
        auto guard = m_ctx.db.lock();
        m_ctx.db.run("SELECT name FROM microblog_apps WHERE clientId = ?", {request.clientId}, &rows);
    }
    // The checks run in a fixed order: client, redirect address, response_type, PKCE, state. Each
    // failure throws a 400, before the redirect address could be used.
    if (rows.empty())
        throw HttpError{400, "unknown application"};
    request.appName = textOf(rows[0][0]);
    if (!isLoopbackRedirect(request.redirectUri))
        throw HttpError{400, "the redirect address must be a loopback address (http://127.0.0.1:PORT/)"};
    if (params.text("response_type").value_or("") != "code")
        throw HttpError{400, "response_type must be code"};
    // Only the S256 method is accepted, with a challenge of exactly 43 unreserved characters.
    if (params.text("code_challenge_method").value_or("") != "S256" || !isPkceText(request.challenge, 43, 43))
        throw HttpError{400, "a PKCE code_challenge with code_challenge_method S256 is required"};
    // state is required because it is echoed back in every redirect to the app.
    if (request.state.empty() || request.state.size() > kStateBytes)
        throw HttpError{400, "state must be given (at most 512 bytes)"};
    return request;
}

// The hidden fields carry the checked request back to authorizeLogin, which checks them again, so
// the server keeps no state between page and login.
void Microblog::loginForm(Http::Response &res, const AuthorizeRequest &request, const std::string &problem)
{
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
        "<title>Microblog login</title></head>\n<body style=\"font-family: sans-serif; margin: 16px\">\n"
        "<h2>Log in to the microblog</h2>\n<p><b>"
        + htmlEscape(request.appName) + "</b> wants to post on your behalf.</p>\n";
    if (!problem.empty())
        page += "<p id=\"problem\" style=\"color: #b00\">" + htmlEscape(problem) + "</p>\n";
    // A relative action, so the form posts to the path the page came from, which routes POST to
    // authorizeLogin.
    page += "<form method=\"post\" action=\"authorize\">\n";
    const std::pair<const char *, const std::string *> hidden[] = {{"client_id", &request.clientId},
                                                                   {"redirect_uri", &request.redirectUri},
                                                                   {"state", &request.state},
                                                                   {"code_challenge", &request.challenge}};
    for (const auto &[name, value] : hidden)
        page += std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + htmlEscape(*value) + "\">\n";
    // response_type and code_challenge_method are fixed because checkedRequest accepts no other
    // values.
    page += "<input type=\"hidden\" name=\"response_type\" value=\"code\">\n"
            "<input type=\"hidden\" name=\"code_challenge_method\" value=\"S256\">\n"
            "<p><label>Account <input name=\"userId\" autocomplete=\"username\"></label></p>\n"
            "<p><label>Password <input name=\"passwd\" type=\"password\" autocomplete=\"current-password\">"
            "</label></p>\n"
            "<p><button name=\"action\" value=\"allow\">Log in and allow</button>\n"
            "<button name=\"action\" value=\"deny\">Cancel</button></p>\n</form>\n</body></html>\n";
    // authorizeLogin sets 429 afterwards when it shows this page for a throttled login.
    res.status = 200;
    res.setHeader("Cache-Control", "no-store");
    // The password form is never shown inside another site's frame, and
    // posts only here or to the app's loopback address.
    res.setHeader("X-Frame-Options", "DENY");
    // default-src 'none' allows no scripts or other loads; inline styles are allowed for the style
    // attributes on the page; form-action also allows loopback ports.
    res.setHeader("Content-Security-Policy",
                  "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' http://127.0.0.1:* "
                  "http://localhost:*; frame-ancestors 'none'; base-uri 'none'");
    res.setContent(page, "text/html; charset=utf-8");
}

// Answers the GET. An invalid request throws from checkedRequest before any page is written.
void Microblog::authorizePage(const Http::Request &req, Http::Response &res)
{
    loginForm(res, checkedRequest(Http::Params(req)), {});
}

// Hashed outside the lock, unknown accounts against a stand-in salt, as the
// catalogue's login does.
std::optional<std::int64_t> Microblog::checkAccount(const std::string &account, const std::string &password)
{
    std::vector<Database::Row> rows;
    {
        auto guard = m_ctx.db.lock();
        m_ctx.db.run("SELECT uid, salt, hash, iterations FROM microblog_accounts WHERE account = ?", {account},
                     &rows);
    }
    // A static local, so the salt is drawn once per process; every unknown account is hashed
    // against it.
    static const std::string standInSalt = Crypto::randomHex(16);
    const bool known = !rows.empty();
    // Unknown accounts use kPasswordIterations, so they too take a full PBKDF2 run before being
    // refused.
    const std::int64_t iterations = known ? integerOf(rows[0][3]) : kPasswordIterations;
    // Stored counts are clamped to [1, 600000]; a row with 0 hashes once.
    const std::string hash =
        Crypto::pbkdf2Hex(password, known ? textOf(rows[0][1]) : standInSalt,
                          static_cast<int>(std::clamp<std::int64_t>(iterations, 1, 10 * kPasswordIterations)));
    // The comparison runs only for known accounts, and the hash has already been computed either
    // way.
    if (!known || !Crypto::constantTimeEquals(hash, textOf(rows[0][2])))
        return std::nullopt;
    return integerOf(rows[0][0]);
}

// The form's hidden fields pass through checkedRequest again, so an edited form meets the same
// checks as the original GET.
void Microblog::authorizeLogin(const Http::Request &req, Http::Response &res)
{
    const Http::Params params(req);
    const AuthorizeRequest request = checkedRequest(params);
    const std::string separator = request.redirectUri.find('?') == std::string::npos ? "?" : "&";
    // Cancel sends access_denied with the state back to the app, without touching the throttles or
    // the password.
    if (params.text("action").value_or("") == "deny") {
        res.redirect(request.redirectUri + separator + "error=access_denied&state=" + percentEncode(request.state));
        return;
    }
    const std::string account = params.text("userId").value_or("");
    const std::int64_t now = Crypto::nowMs();
    // The longer of the two waits applies.
    const std::int64_t wait =
        std::max(m_accountFailures.waitMs(account, now), m_addressFailures.waitMs(req.remoteAddress, now));
    if (wait > 0) {
        // Rounds up to whole seconds: 1001 ms gives 2, and 1000 gives 1.
        const std::int64_t seconds = (wait + 999) / 1000;
        loginForm(res, request, "Too many failed logins: try again in " + std::to_string(seconds) + " seconds.");
        res.status = 429;
        res.setHeader("Retry-After", std::to_string(seconds));
        return;
    }
    const auto uid = checkAccount(account, params.text("passwd").value_or(""));
    if (!uid) {
        // Both throttles count the failure, even for an account name that does not exist.
        m_accountFailures.failed(account, now);
        m_addressFailures.failed(req.remoteAddress, now);
        return loginForm(res, request, "Wrong account or password.");
    }
    m_accountFailures.succeeded(account);
    const std::string code = Crypto::randomHex(32);
    // An empty code is taken as a sign of no random source.
    if (code.empty())
        throw HttpError{500, "no random source"};
    Database::Transaction transaction(m_ctx.db);
    // Only the code's SHA-256 is stored; the plain code goes out only in the redirect, and token()
    // hashes what it is offered. The code expires 120000 ms after now.
    m_ctx.db.run("INSERT INTO microblog_codes (codeHash, clientId, uid, redirectUri, challenge, expiresAt, used)"
                 " VALUES (?, ?, ?, ?, ?, ?, 0)",
                 {Crypto::sha256Hex(code), request.clientId, *uid, request.redirectUri, request.challenge,
                  Crypto::nowMs() + kCodeLifetimeMs});
    transaction.commit();
    res.redirect(request.redirectUri + separator + "code=" + code + "&state=" + percentEncode(request.state));
}

// Called inside a transaction.
Json Microblog::issueTokens(const std::string &clientId, std::int64_t uid, const std::string &codeHash)
{
    const std::string access = Crypto::randomHex(32);
    const std::string refresh = Crypto::randomHex(32);
    if (access.empty() || refresh.empty())
        throw HttpError{500, "no random source"};
    const std::int64_t now = Crypto::nowMs();
    const std::string sql = "INSERT INTO microblog_tokens (tokenHash, kind, clientId, uid, codeHash, expiresAt, revoked)"
                            " VALUES (?, ?, ?, ?, ?, ?, 0)";
    m_ctx.db.run(sql, {Crypto::sha256Hex(access), std::string("access"), clientId, uid, codeHash,
                       now + kAccessLifetimeS * 1000});
    m_ctx.db.run(sql, {Crypto::sha256Hex(refresh), std::string("refresh"), clientId, uid, codeHash,
                       now + kRefreshLifetimeMs});
    // expires_in is in seconds and uid is a decimal string.
    return Json{{"access_token", access},     {"token_type", "bearer"},
                {"expires_in", kAccessLifetimeS}, {"refresh_token", refresh},
                {"uid", std::to_string(uid)}};
}

// The client is checked outside the transaction. The whole grant step runs in one transaction that
// commits even on refusal, so used codes and revocations persist, and the error is sent only after
// the commit.
void Microblog::token(const Http::Request &req, Http::Response &res)
{
    const Http::Params params(req);
    const std::string clientId = params.text("client_id").value_or("");
    const std::string secret = params.text("client_secret").value_or("");
    std::vector<Database::Row> rows;
    {
        auto guard = m_ctx.db.lock();
        m_ctx.db.run("SELECT secret FROM microblog_apps WHERE clientId = ?", {clientId}, &rows);
    }
    if (rows.empty() || !Crypto::constantTimeEquals(secret, textOf(rows[0][0])))
        return sendOAuthError(res, {401, "invalid_client", "unknown application or wrong secret"});
    const std::string grant = params.text("grant_type").value_or("");
    const std::int64_t now = Crypto::nowMs();
    std::optional<OAuthError> refused;
    Json answer;
    std::vector<Database::Row> found;
    {
        Database::Transaction transaction(m_ctx.db);
        // Stale codes and tokens are purged here, at the start of each token request.
        purgeStale(now);
        if (grant == "authorization_code") {
            // Hashed the same way as on insert, so an unknown or missing code finds no row.
            const std::string codeHash = Crypto::sha256Hex(params.text("code").value_or(""));
            const std::string verifier = params.text("code_verifier").value_or("");
            m_ctx.db.run("SELECT clientId, uid, redirectUri, challenge, expiresAt, used FROM microblog_codes"
                         " WHERE codeHash = ?",
                         {codeHash}, &found);
            // Any exchange uses the code up, so a verifier cannot be guessed
            // at. The update takes the code only while it is unused: of two
            // exchanges at once (on any instances) one wins, the other waits
            // for its end and finds the code used.
            const bool taken = !found.empty() && integerOf(found[0][5]) == 0
                && (m_ctx.db.run("UPDATE microblog_codes SET used = 1 WHERE codeHash = ? AND used = 0", {codeHash}),
                    m_ctx.db.changes() == 1);
            // Once taken, the code stays used even when a later check below refuses it, because
            // the transaction still commits.
            if (found.empty()) {
                refused = OAuthError{400, "invalid_grant", "unknown code"};
            } else if (!taken) {
                // A code seen twice may have been stolen: what it gave is revoked too.
                m_ctx.db.run("UPDATE microblog_tokens SET revoked = 1 WHERE codeHash = ?", {codeHash});
                refused = OAuthError{400, "invalid_grant", "code already used"};
            } else {
                // Expiry is checked only after the code has been taken.
                if (integerOf(found[0][4]) < now)
                    refused = OAuthError{400, "invalid_grant", "code expired"};
                else if (textOf(found[0][0]) != clientId
                         || textOf(found[0][2]) != params.text("redirect_uri").value_or(""))
                    refused = OAuthError{400, "invalid_grant", "code issued to another client or address"};
                else if (!isPkceText(verifier, 43, 128)
                         || !Crypto::constantTimeEquals(Crypto::sha256Base64Url(verifier), textOf(found[0][3])))
                    refused = OAuthError{400, "invalid_grant", "code_verifier does not match"};
                else
                    answer = issueTokens(clientId, integerOf(found[0][1]), codeHash);
            }
        } else if (grant == "refresh_token") {
            // Limited to refresh tokens of this client, so a token from another client counts as
            // unknown.
            const std::string tokenHash = Crypto::sha256Hex(params.text("refresh_token").value_or(""));
            m_ctx.db.run("SELECT uid, codeHash, revoked, expiresAt FROM microblog_tokens WHERE tokenHash = ?"
                         " AND kind = 'refresh' AND clientId = ?",
                         {tokenHash, clientId}, &found);
            // Refresh tokens turn over: the one used is gone. Taken only
            // while not revoked, so two refreshes at once cannot both win.
            const bool fresh = !found.empty() && integerOf(found[0][3]) >= now;
            // Taking the token revokes it, so each refresh token gives at most one new pair.
            const bool taken = fresh && integerOf(found[0][2]) == 0
                && (m_ctx.db.run("UPDATE microblog_tokens SET revoked = 1 WHERE tokenHash = ? AND revoked = 0",
                                 {tokenHash}),
                    m_ctx.db.changes() == 1);
            // Reuse means found but not taken, and either revoked already or fresh. An expired,
            // unrevoked token does not match here and is refused below without touching the grant.
            if (!found.empty() && !taken && (integerOf(found[0][2]) != 0 || fresh)) {
                // A turned-over token used again: one of its two holders is
                // not the app. Everything of that grant ends.
                m_ctx.db.run("UPDATE microblog_tokens SET revoked = 1 WHERE codeHash = ?", {textOf(found[0][1])});
                refused = OAuthError{400, "invalid_grant", "refresh token used again: the grant is revoked"};
            } else if (found.empty() || integerOf(found[0][3]) < now) {
                refused = OAuthError{400, "invalid_grant", "unknown, expired or revoked refresh token"};
            } else {
                // The new pair keeps the grant's codeHash and the uid of the old token.
                answer = issueTokens(clientId, integerOf(found[0][0]), textOf(found[0][1]));
            }
        } else {
            refused = OAuthError{400, "unsupported_grant_type", "grant_type must be authorization_code or refresh_token"};
        }
        transaction.commit();
    }
    if (refused)
        return sendOAuthError(res, *refused);
    // Token answers must not be cached.
    res.setHeader("Cache-Control", "no-store");
    Http::sendJson(res, answer);
}

void Microblog::post(const Http::Request &req, Http::Response &res)
{
    const std::string authorization = req.header("Authorization");
    const std::string scheme = "Bearer ";
    // Only a header starting exactly "Bearer " yields a token; anything else leaves it empty.
    const std::string token = authorization.rfind(scheme, 0) == 0 ? authorization.substr(scheme.size()) : "";
    std::vector<Database::Row> rows;
    {
        auto guard = m_ctx.db.lock();
        m_ctx.db.run("SELECT t.uid, t.clientId, t.expiresAt, a.screenName FROM microblog_tokens t"
                     " JOIN microblog_accounts a ON a.uid = t.uid WHERE t.tokenHash = ? AND t.kind = 'access'"
                     " AND t.revoked = 0",
                     {Crypto::sha256Hex(token)}, &rows);
    }
    // Revoked tokens are filtered out by the query, so they are reported as unknown.
    if (token.empty() || rows.empty())
        return sendOAuthError(res, {401, "invalid_access_token", "unknown or revoked access token"});
    // Expiry is checked after the lookup, so it gets its own error.
    if (integerOf(rows[0][2]) < Crypto::nowMs())
        return sendOAuthError(res, {401, "expired_token", "the access token has expired"});
    const std::string text = Http::Params(req).text("status").value_or("");
    const auto count = characterCount(text);
    // From 1 to 140 code points, in well-formed UTF-8 only: 140 three-byte characters (420 bytes)
    // pass.
    if (!count || *count == 0 || *count > kPostCharacters)
        return sendOAuthError(res, {400, "invalid_status", "a post is 1 to 140 characters of UTF-8 text"});
    const std::int64_t now = Crypto::nowMs();
    std::int64_t id = 0;
    {
        Database::Transaction transaction(m_ctx.db);
        std::vector<Database::Row> inserted;
        // RETURNING id gives the new row's id; at(0) throws if no row came back.
        m_ctx.db.run("INSERT INTO microblog_posts (uid, clientId, text, createdAt) VALUES (?, ?, ?, ?) RETURNING id",
                     {integerOf(rows[0][0]), textOf(rows[0][1]), text, now}, &inserted);
        id = integerOf(inserted.at(0)[0]);
        transaction.commit();
    }
    Http::sendJson(res, Json{{"id", id},
                             {"text", text},
                             {"created_at", now},
                             {"user", {{"id", integerOf(rows[0][0])}, {"screen_name", rows[0][3]}}}});
}

// Newest first; anyone may read it (a person checking what the app posted).
void Microblog::timeline(const Http::Request &req, Http::Response &res)
{
    // Defaults to 20; 0 becomes 1, and 500 becomes 100.
    const std::int64_t count = std::clamp<std::int64_t>(Http::Params(req).integerOr("count", 20), 1, kTimelineMax);
    std::vector<Database::Row> rows;
    {
        auto guard = m_ctx.db.lock();
        m_ctx.db.run("SELECT p.id, p.text, p.createdAt, a.uid, a.screenName, p.clientId FROM microblog_posts p"
                     " JOIN microblog_accounts a ON a.uid = p.uid ORDER BY p.id DESC LIMIT ?",
                     {count}, &rows);
    }
    Json out = Json::array();
    for (const auto &row : rows)
        out.push_back({{"id", row[0]},
                       {"text", row[1]},
                       {"created_at", row[2]},
                       {"source", row[5]},
                       {"user", {{"id", row[3]}, {"screen_name", row[4]}}}});
    Http::sendJson(res, Json{{"statuses", out}});
}

// Called inside a transaction.
void Microblog::purgeStale(std::int64_t now)
{
    // Codes go an hour after their expiry and tokens a day after, counted from expiresAt.
    m_ctx.db.run("DELETE FROM microblog_codes WHERE expiresAt < ?", {now - kCodeKeepMs});
    m_ctx.db.run("DELETE FROM microblog_tokens WHERE expiresAt < ?", {now - kExpiredTokenKeepMs});
}

// For tests (admin views only): every access token, or every token and
// code, expires now (or agoMs before now).
void Microblog::expireTokens(const Http::Request &req, Http::Response &res)
{
    const Http::Params params(req);
    const bool all = params.text("kind").value_or("access") == "all";
    // agoMs of 0 or less still sets expiry 1 ms before now, which the strict < now checks treat as
    // expired.
    const std::int64_t when = Crypto::nowMs() - std::max<std::int64_t>(1, params.integerOr("agoMs", 1));
    Database::Transaction transaction(m_ctx.db);
    m_ctx.db.run(all ? "UPDATE microblog_tokens SET expiresAt = ?"
                     : "UPDATE microblog_tokens SET expiresAt = ? WHERE kind = 'access'",
                 {when});
    // Read before the codes update, so it counts token rows only.
    const int changed = m_ctx.db.changes();
    if (all)
        m_ctx.db.run("UPDATE microblog_codes SET expiresAt = ?", {when});
    transaction.commit();
    Http::sendText(res, std::to_string(changed));
}

// For tests (admin views only): the codes and tokens kept.
void Microblog::counts(const Http::Request &, Http::Response &res)
{
    std::vector<Database::Row> rows;
    {
        auto guard = m_ctx.db.lock();
        m_ctx.db.run("SELECT (SELECT COUNT(*) FROM microblog_codes), (SELECT COUNT(*) FROM microblog_tokens)", {},
                     &rows);
    }
    Http::sendJson(res, Json{{"codes", rows.at(0)[0]}, {"tokens", rows.at(0)[1]}});
}

} // namespace

// Seeds apps and accounts only when microblog_apps is empty; otherwise existing rows are kept as
// they are.
bool seedMicroblog(ServiceContext &context, std::string &error)
{
    Database &db = context.db;
    std::vector<Database::Row> rows;
    if (!db.exec("SELECT COUNT(*) FROM microblog_apps", {}, &rows) || rows.empty()) {
        error = "cannot read the microblog tables: " + db.lastError();
        return false;
    }
    // Any app row counts as already seeded; the accounts table is not consulted.
    if (integerOf(rows[0][0]) > 0)
        return true;
    const std::string path = context.demoDir + "/microblog.json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions gives a discarded value on bad JSON, which is_object() then
    // refuses; !in catches a missing file.
    const Json seed = Json::parse(text.str(), nullptr, false);
    if (!in || !seed.is_object()) {
        error = "cannot read " + path;
        return false;
    }
    // An insert that fails returns false at once, and the remaining inserts are skipped.
    const bool ok = db.transaction([&] {
        for (const Json &app : member(seed, "apps"))
            if (!db.exec("INSERT INTO microblog_apps (clientId, secret, name) VALUES (?, ?, ?)",
                         {textOf(member(app, "clientId")), textOf(member(app, "secret")), textOf(member(app, "name"))}))
                return false;
        for (const Json &account : member(seed, "accounts")) {
            // Each account gets its own salt, and the iteration count stored with it is the one
            // checkAccount later reads.
            const std::string salt = Crypto::randomHex(16);
            if (!db.exec("INSERT INTO microblog_accounts (account, screenName, salt, hash, iterations)"
                         " VALUES (?, ?, ?, ?, ?)",
                         {textOf(member(account, "account")), textOf(member(account, "screenName")), salt,
                          Crypto::pbkdf2Hex(textOf(member(account, "password")), salt, kPasswordIterations),
                          std::int64_t(kPasswordIterations)}))
                return false;
        }
        return true;
    });
    if (!ok)
        error = "seeding the microblog failed: " + db.lastError();
    return ok;
}

void installMicroblogService(Http::Router &router, ServiceContext &context)
{
    auto microblog = std::make_shared<Microblog>(context);
    // Turns a member-function pointer into a handler that captures the shared Microblog and runs
    // the call inside Http::answer.
    const auto route = [microblog](void (Microblog::*handler)(const Http::Request &, Http::Response &)) {
        return [microblog, handler](const Http::Request &req, Http::Response &res) {
            Http::answer(res, [&] { ((*microblog).*handler)(req, res); });
        };
    };
    router.get("/weibo/oauth2/authorize", route(&Microblog::authorizePage));
    router.post("/weibo/oauth2/authorize", route(&Microblog::authorizeLogin));
    router.post("/weibo/oauth2/access_token", route(&Microblog::token));
    router.post("/weibo/2/statuses/update.json", route(&Microblog::post));
    router.get("/weibo/2/statuses/public_timeline.json", route(&Microblog::timeline));
    // Test routes are registered only when adminViews is set.
    if (context.adminViews) {
        router.post("/weibo/admin/expireTokens", route(&Microblog::expireTokens));
        router.get("/weibo/admin/counts", route(&Microblog::counts));
    }
}
