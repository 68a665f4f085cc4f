// The upload page at "/": pings the server with its token, then posts each chosen image to
// "/api/upload" and shows how each one ended.
#include "desktop/lan/services/lan_pages.hpp"

namespace vokta::lan_upload {

namespace {

constexpr std::string_view kUploadPage = R"page(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vokta</title>
<style>
  *, *::before, *::after { box-sizing: border-box; }
  html, body { margin: 0; background: #0f1115; color: #e7e9ee; }
  body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif; padding: 24px 16px;
    overflow-wrap: anywhere; }
  main { max-width: 460px; margin: 0 auto; }
  h1 { font-size: 24px; margin: 0 0 8px; }
  .sub { margin: 0 0 16px; color: #9aa0ad; }
  .banner { display: none; background: #3b1d1d; color: #f7b2b2; padding: 12px; border-radius: 10px; margin-bottom: 16px; }
  .card { background: #171a21; border: 1px solid #262b36; border-radius: 14px; padding: 16px; }
  .pick { display: block; border: 2px dashed #262b36; border-radius: 12px; padding: 28px 12px; text-align: center; cursor: pointer; }
  .pick input { display: none; }
  ul { list-style: none; padding: 0; margin: 12px 0 0; }
  li { display: flex; justify-content: space-between; gap: 12px; padding: 8px 0; border-top: 1px solid #262b36; }
  .name { flex: 1 1 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; min-width: 0; }
  .st { flex: 0 0 auto; max-width: 65%; text-align: right; }
  .st.up { color: #9aa0ad; }
  .st.done { color: #4ade80; }
  .st.fail { color: #f87171; }
</style>
</head>
<body>
<main>
  <h1>Vokta</h1>
  <p class="sub" id="sub"></p>
  <div class="banner" id="banner"></div>
  <div class="card">
    <label class="pick"><span id="pick"></span><input id="files" type="file" accept="image/*" multiple></label>
    <ul id="list"></ul>
  </div>
</main>
<script>
(function () {
  var T = {
    en: { sub: "Upload a screenshot as a base map.", pick: "Choose screenshots\u2026",
          noToken: "Open \u201cScan to upload\u201d on the desktop and scan again to pair.",
          up: "Uploading\u2026", done: "Done", fail: "Failed" },
    zh: { sub: "\u4e0a\u4f20\u622a\u56fe\u4f5c\u4e3a\u5e95\u56fe\u3002", pick: "\u9009\u62e9\u622a\u56fe\u2026",
          noToken: "\u8bf7\u5728\u684c\u9762\u7aef\u6253\u5f00\u300c\u626b\u7801\u4e0a\u4f20\u300d\u5e76\u91cd\u65b0\u626b\u7801\u914d\u5bf9\u3002",
          up: "\u4e0a\u4f20\u4e2d\u2026", done: "\u5b8c\u6210", fail: "\u5931\u8d25" }
  };
  var first = ((navigator.languages && navigator.languages[0]) || navigator.language || "").toLowerCase();
  var lang = first.indexOf("zh") === 0 ? "zh" : "en";
  var t = T[lang];
  document.documentElement.lang = lang;
  document.getElementById("sub").textContent = t.sub;
  document.getElementById("pick").textContent = t.pick;
  var token = new URLSearchParams(location.search).get("t") || "";
  if (!token) {
    var banner = document.getElementById("banner");
    banner.textContent = t.noToken;
    banner.style.display = "block";
  } else {
    fetch("/api/ping?t=" + encodeURIComponent(token)).catch(function () {});
  }
  var list = document.getElementById("list");
  function show(status, kind, text) {
    status.className = "st " + kind;
    status.textContent = text;
  }
  function upload(file) {
    var row = document.createElement("li");
    var name = document.createElement("span");
    name.className = "name";
    name.textContent = file.name;
    var status = document.createElement("span");
    row.appendChild(name);
    row.appendChild(status);
    show(status, "up", t.up);
    list.insertBefore(row, list.firstChild);
    fetch("/api/upload?t=" + encodeURIComponent(token) + "&name=" + encodeURIComponent(file.name),
          { method: "POST", body: file })
      .then(function (res) {
        return res.json().catch(function () { return { ok: res.ok }; });
      })
      .then(function (answer) {
        if (answer && answer.ok === true) {
          show(status, "done", t.done);
        } else {
          show(status, "fail", t.fail + (answer && answer.code ? " (" + answer.code + ")" : ""));
        }
      })
      .catch(function () { show(status, "fail", t.fail); });
  }
  var input = document.getElementById("files");
  input.addEventListener("change", function () {
    var files = Array.prototype.slice.call(input.files || []);
    input.value = "";
    files.forEach(upload);
  });
})();
</script>
</body>
</html>
)page";

}  // namespace

std::string_view upload_page() { return kUploadPage; }

}  // namespace vokta::lan_upload
