/*
 * Builds the page that the sign-in listener shows the browser. signed_in_page returns the fixed
 * markup. served_document copies it and inserts a script right after <head> that sends the page's
 * own address back to the listener, which then hands it over as the callback.
 */
#include "account/signed_in_page.hpp"

namespace pellora::account {
namespace {

// The dark-scheme block for the wordmark and the badge comes last: it is no
// more specific than the light rules, so only its place lets it win.
constexpr std::string_view kPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Signed in: Pellora</title>
<style>
:root { color-scheme: light dark; }
* { box-sizing: border-box; }
body {
  margin: 0;
  min-height: 100vh;
  display: grid;
  place-items: center;
  font-family: system-ui, -apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
  background: #eef0f3;
  color: #1e2a38;
}
@media (prefers-color-scheme: dark) {
  body { background: #111a24; color: #e8edf3; }
}
.card {
  max-width: 440px;
  margin: 24px;
  padding: 44px 32px;
  text-align: center;
}
.badge {
  width: 66px;
  height: 66px;
  margin: 0 auto 24px;
  border-radius: 50%;
  display: grid;
  place-items: center;
  background: rgba(63, 122, 85, .15);
  color: #3f7a55;
  box-shadow: 0 0 0 8px rgba(63, 122, 85, .06);
}
.badge svg { width: 34px; height: 34px; }
h1 {
  margin: 0 0 10px;
  font-size: 23px;
  font-weight: 700;
  letter-spacing: -.015em;
}
p {
  margin: 0;
  font-size: 15px;
  line-height: 1.6;
  opacity: .72;
}
.wordmark {
  margin-top: 30px;
  font-size: 13px;
  font-weight: 650;
  opacity: .65;
}
.wordmark b { color: #2f4159; }
.wordmark span { color: #c4640a; }
@media (prefers-color-scheme: dark) {
  .wordmark { opacity: .8; }
  .wordmark b { color: #9fb8d6; }
  .wordmark span { color: #e0913e; }
  .badge {
    background: rgba(107, 168, 130, .15);
    color: #6ba882;
    box-shadow: 0 0 0 8px rgba(107, 168, 130, .06);
  }
}
</style>
</head>
<body>
<main class="card">
  <div class="badge">
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M20 6 9 17l-5-5"/></svg>
  </div>
  <h1>You're signed in</h1>
  <p id="msg">Authentication complete. This tab will close itself.</p>
  <div class="wordmark"><b>Pel</b><span>lora</span></div>
</main>
<script>
setTimeout(function () {
  try { window.close(); } catch (e) {}
  // A browser may refuse to close a tab no script opened: then say so.
  setTimeout(function () {
    var msg = document.getElementById("msg");
    if (msg) msg.textContent = "Authentication complete. You can close this tab and return to the app.";
  }, 300);
}, 2600);
</script>
</body>
</html>
)html";

}  // namespace

// The page without the reporting script.
std::string_view signed_in_page() { return kPage; }

std::string served_document(const std::optional<std::string>& host_header, std::uint16_t port) {
  // The script calls back on the host name the browser used: a Host of "localhost:5000" picks
  // localhost, while any other Host, or none, picks 127.0.0.1.
  const std::string_view host = host_header && host_header->starts_with("localhost") ? "localhost" : "127.0.0.1";
  // window.location.href includes the fragment, which browsers never put in a request; the
  // Full-Url header carries it, and decide() delivers any request bearing that header.
  const std::string script = "<script>fetch(\"http://" + std::string(host) + ":" + std::to_string(port) +
                             "/cb\", {headers: {\"Full-Url\": window.location.href}});</script>";
  std::string doc(kPage);
  constexpr std::string_view kHead = "<head>";
  // kPage contains "<head>", so find never returns npos here.
  doc.insert(doc.find(kHead) + kHead.size(), script);
  return doc;
}

}  // namespace pellora::account
