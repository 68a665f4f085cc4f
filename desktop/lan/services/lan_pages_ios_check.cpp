// The iOS touch-check page at "/ios-check": draws every touch, pointer and key full screen and
// reports them to "/api/ios-check", moves at most one report per 50 ms of each kind.
#include "desktop/lan/services/lan_pages.hpp"

namespace vokta::lan_upload {

namespace {

constexpr std::string_view kIosCheckPage = R"page(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no, viewport-fit=cover, interactive-widget=overlays-content">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-status-bar-style" content="black-translucent">
<meta name="theme-color" content="#000000">
<title>Vokta iOS check</title>
<style>
  html, body { margin: 0; padding: 0; width: 100%; height: 100%; background: #000; overflow: hidden;
    overscroll-behavior: none; touch-action: none; user-select: none; -webkit-user-select: none;
    -webkit-touch-callout: none; -webkit-tap-highlight-color: transparent; }
  canvas { position: fixed; left: 0; top: 0; display: block; background: #000; touch-action: none; }
</style>
</head>
<body>
<canvas id="c"></canvas>
<script>
(function () {
  var T = {
    en: { tapFs: "Tap to enter fullscreen", connected: "Connected \u2014 keep this page open",
          expired: "Session expired. Scan the QR from the desktop again.",
          noToken: "Not paired: the desktop panel stays blank, but touch events reach the io-trace." },
    zh: { tapFs: "\u70b9\u51fb\u8fdb\u5165\u5168\u5c4f", connected: "\u5df2\u8fde\u63a5 \u2014 \u8bf7\u4fdd\u6301\u6b64\u9875\u9762\u6253\u5f00",
          expired: "\u4f1a\u8bdd\u5df2\u8fc7\u671f\uff0c\u8bf7\u56de\u684c\u9762\u7aef\u91cd\u65b0\u626b\u7801\u3002",
          noToken: "\u672a\u914d\u5bf9\uff1a\u81ea\u68c0\u9762\u677f\u4e0d\u4f1a\u66f4\u65b0\uff0c\u4f46\u89e6\u6478\u4e8b\u4ef6\u5df2\u5199\u5165 io-trace\u3002" }
  };
  var first = ((navigator.languages && navigator.languages[0]) || navigator.language || "").toLowerCase();
  var lang = first.indexOf("zh") === 0 ? "zh" : "en";
  var t = T[lang];
  document.documentElement.lang = lang;
  var COLORS = ["#ff2d2d", "#32ff32", "#ffa500", "#00ffff", "#ff00ff"];
  var token = new URLSearchParams(location.search).get("t") || "";
  var expired = false;
  var idle = token ? "tapFs" : "noToken";
  var canvas = document.getElementById("c");
  var ctx = canvas.getContext("2d");
  var touches = [];
  var pointer = null;
  var lastKey = "";
  var keyTimer = null;
  var dirty = true;
  var lastSent = { touchmove: 0, pointer: 0 };

  function isFullscreen() {
    var d = document;
    if (d.fullscreenElement || d.webkitFullscreenElement || d.mozFullScreenElement || d.msFullscreenElement) return true;
    var mm = window.matchMedia;
    return !!(mm && (mm("(display-mode: standalone)").matches || mm("(display-mode: fullscreen)").matches)) ||
      navigator.standalone === true;
  }
  function recomputeIdle() {
    if (expired) { idle = "expired"; }
    else if (!token) { idle = "noToken"; }
    else { idle = isFullscreen() ? "connected" : "tapFs"; }
    redraw();
  }
  function send(report) {
    if (expired) return Promise.resolve();
    var url = token ? "/api/ios-check?t=" + encodeURIComponent(token) : "/api/ios-check";
    return fetch(url, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(report) })
      .then(function (res) {
        if (res.status === 401) { expired = true; recomputeIdle(); }
      })
      .catch(function () {});
  }
  function fit() {
    var vv = window.visualViewport;
    var left = vv ? vv.offsetLeft : 0, top = vv ? vv.offsetTop : 0;
    var w = vv ? vv.width : window.innerWidth, h = vv ? vv.height : window.innerHeight;
    var dpr = window.devicePixelRatio || 1;
    canvas.style.left = left + "px";
    canvas.style.top = top + "px";
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    canvas.width = Math.max(1, Math.round(w * dpr));
    canvas.height = Math.max(1, Math.round(h * dpr));
    redraw();
  }
  function redraw() {
    if (dirty) return;
    dirty = true;
    requestAnimationFrame(draw);
  }
  function draw() {
    dirty = false;
    var dpr = window.devicePixelRatio || 1;
    var w = canvas.width / dpr, h = canvas.height / dpr;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, w, h);
    touches.forEach(function (p, i) {
      var color = COLORS[i % 5];
      ctx.strokeStyle = color;
      ctx.lineWidth = 1;
      ctx.beginPath(); ctx.moveTo(0, p.y); ctx.lineTo(w, p.y); ctx.moveTo(p.x, 0); ctx.lineTo(p.x, h); ctx.stroke();
      ctx.fillStyle = color;
      ctx.beginPath(); ctx.arc(p.x, p.y, 22, 0, Math.PI * 2); ctx.fill();
      ctx.strokeStyle = "#000"; ctx.lineWidth = 6;
      ctx.beginPath(); ctx.arc(p.x, p.y, 14, 0, Math.PI * 2); ctx.stroke();
      ctx.fillStyle = color;
      ctx.font = "16px monospace";
      ctx.fillText((i + 1) + " X:" + p.x.toFixed(1) + " Y:" + p.y.toFixed(1), 8, 28 + 18 * i);
    });
    if (pointer) {
      ctx.strokeStyle = "#e7e9ee"; ctx.lineWidth = 1;
      ctx.beginPath(); ctx.moveTo(0, pointer.y); ctx.lineTo(w, pointer.y); ctx.moveTo(pointer.x, 0); ctx.lineTo(pointer.x, h); ctx.stroke();
      ctx.lineWidth = 2;
      ctx.beginPath(); ctx.arc(pointer.x, pointer.y, 18, 0, Math.PI * 2); ctx.stroke();
    }
    if (lastKey) {
      ctx.fillStyle = "#e7e9ee"; ctx.font = "20px monospace";
      ctx.fillText("Key: " + lastKey, 8, h - 16);
    }
    if (!touches.length && !pointer) {
      var text = t[idle];
      ctx.font = "18px sans-serif";
      ctx.fillStyle = (idle === "noToken" || idle === "expired") ? "#f87171" : "#ffa500";
      // wrapped to the screen's width, the first line on the middle, each line centred
      wrapped(text, w - 32).forEach(function (line, i) {
        var width = ctx.measureText(line).width;
        ctx.fillText(line, Math.max(16, (w - width) / 2), h / 2 + 24 * i);
      });
    }
  }
  // Lines of the text no wider than `room`: broken between words, or between characters where
  // the text has no spaces (Chinese).
  function wrapped(text, room) {
    var parts = text.indexOf(" ") >= 0 ? text.split(" ") : Array.from(text);
    var glue = text.indexOf(" ") >= 0 ? " " : "";
    var lines = [], line = "";
    parts.forEach(function (part) {
      var next = line ? line + glue + part : part;
      if (line && ctx.measureText(next).width > room) { lines.push(line); line = part; }
      else line = next;
    });
    if (line) lines.push(line);
    return lines;
  }
  function point(touch) {
    return { id: touch.identifier, x: Math.round(touch.clientX), y: Math.round(touch.clientY) };
  }
  function list(touchList) {
    var out = [];
    for (var i = 0; i < touchList.length; i++) out.push(point(touchList[i]));
    return out;
  }
  function throttled(kind) {
    var now = Date.now();
    if (now - lastSent[kind] <= 50) return false;
    lastSent[kind] = now;
    return true;
  }
  function askFullscreen() {
    if (isFullscreen()) return;
    var targets = [document.documentElement, document.body, canvas];
    (function next(i) {
      if (i >= targets.length) return;
      var el = targets[i];
      var request = el.requestFullscreen || el.webkitRequestFullscreen || el.webkitRequestFullScreen;
      if (!request) { next(i + 1); return; }
      try {
        var result = request.call(el, { navigationUI: "hide" });
        if (result && result.catch) result.catch(function () { next(i + 1); });
      } catch (e) { next(i + 1); }
    })(0);
  }
  function onTouch(event) {
    event.preventDefault();
    var current = list(event.touches);
    touches = [];
    for (var i = 0; i < event.touches.length; i++) {
      touches.push({ x: event.touches[i].clientX, y: event.touches[i].clientY });
    }
    redraw();
    if (event.type === "touchstart") askFullscreen();
    if (event.type === "touchmove") {
      if (throttled("touchmove")) send({ kind: "touchmove", count: current.length, points: current });
      return;
    }
    send({ kind: event.type, count: current.length, points: current, changed: list(event.changedTouches) });
  }
  ["touchstart", "touchmove", "touchend", "touchcancel"].forEach(function (type) {
    document.addEventListener(type, onTouch, { capture: true, passive: false });
  });
  document.addEventListener("gesturestart", function (e) { e.preventDefault(); }, { capture: true, passive: false });
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); }, { capture: true });
  document.addEventListener("pointermove", function (event) {
    if (event.pointerType === "touch") return;
    pointer = { x: event.clientX, y: event.clientY };
    redraw();
    if (throttled("pointer")) send({ kind: "pointer", x: event.clientX, y: event.clientY, pointerType: event.pointerType });
  });
  document.addEventListener("pointerdown", askFullscreen);
  document.addEventListener("click", askFullscreen);
  document.addEventListener("keydown", function (event) {
    lastKey = event.key;
    redraw();
    if (keyTimer) clearTimeout(keyTimer);
    keyTimer = setTimeout(function () { lastKey = ""; redraw(); }, 1500);
    send({ kind: "key", key: event.key, code: event.code });
  });
  ["fullscreenchange", "webkitfullscreenchange"].forEach(function (type) {
    document.addEventListener(type, recomputeIdle);
  });
  window.addEventListener("resize", fit);
  if (window.visualViewport) {
    window.visualViewport.addEventListener("resize", fit);
    window.visualViewport.addEventListener("scroll", fit);
  }
  function env() {
    var ua = navigator.userAgent || "";
    var m = ua.match(/(?:iPhone OS|CPU OS) (\d+)[_.](\d+)/);
    var platform = navigator.platform || "";
    var points = navigator.maxTouchPoints || 0;
    var guide = (/iPad/.test(ua) || (platform === "MacIntel" && points > 1)) ? "ipad" : (/iPhone/.test(ua) ? "iphone" : "unknown");
    return { kind: "env", ua: ua, platform: platform, maxTouchPoints: points, dpr: window.devicePixelRatio || 1,
      screenW: screen.width, screenH: screen.height, innerW: window.innerWidth, innerH: window.innerHeight,
      orientation: (screen.orientation && screen.orientation.type) || null,
      iosVersion: m ? m[1] + "." + m[2] : null, deviceGuide: guide };
  }
  dirty = false;
  fit();
  send(env()).then(recomputeIdle);
})();
</script>
</body>
</html>
)page";

}  // namespace

std::string_view ios_check_page() { return kIosCheckPage; }

}  // namespace vokta::lan_upload
