// The style sheet (one column on a phone, lanes side by side where there is room, the charts
// as wide as the page), the live-update script and the icon.
#include "web/assets.h"

namespace web {

// Holds the page's style, script and icon as raw string literals, so whatever stands between the
// delimiters is sent as it is, comments included. The style sheet takes its colours from custom
// properties on :root, which the dark scheme overrides, so page text and SVG charts change
// together. Class names and ids tie these strings to markup made elsewhere: the chart code writes
// chart, grid, axis, bar, before, amount and base, and the script looks for the id report and the
// data-stamp attribute. Renaming one means renaming it on both sides.
const char kStyle[] = R"(:root { color-scheme: light dark; --ink: #1b1b1b; --paper: #fdfdfb;
  --line: #c9c9c0; --bar: #2f6f4f; --before: #a9b8ae; --trouble: #a02020; }
@media (prefers-color-scheme: dark) { :root { --ink: #ececec; --paper: #151515;
  --line: #444; --bar: #5fbf8a; --before: #55665b; --trouble: #ff7a7a; } }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 72rem; padding: 0.75rem; font: 16px/1.4 system-ui, sans-serif;
  color: var(--ink); background: var(--paper); }
header h1 { font-size: 1.1rem; margin: 0 0 0.25rem; }
nav a { display: inline-block; margin: 0 0.75rem 0.25rem 0; }
a { color: inherit; }
h2 { font-size: 1.05rem; margin: 1.5rem 0 0.5rem; border-bottom: 1px solid var(--line); }
h3 { font-size: 1rem; margin: 0.75rem 0 0.25rem; }
.period { color: inherit; opacity: 0.8; margin: 0.25rem 0; font-size: 0.9rem; }
.big { font-size: 3.2rem; font-weight: 700; margin: 0.25rem 0 0; line-height: 1.1;
  font-variant-numeric: tabular-nums; }
.counts { margin: 0.25rem 0; }
.trouble { color: var(--trouble); font-weight: 600; }
.lanes { display: grid; grid-template-columns: repeat(auto-fill, minmax(14rem, 22rem)); gap: 0.75rem; }
.lane { border: 1px solid var(--line); border-radius: 6px; padding: 0.5rem 0.75rem; }
.lane h3 { margin-top: 0; overflow-wrap: anywhere; }
dl { display: grid; grid-template-columns: auto 1fr; gap: 0.1rem 0.75rem; margin: 0.25rem 0; }
dt { opacity: 0.8; } dd { margin: 0; text-align: right; font-variant-numeric: tabular-nums; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { padding: 0.15rem 0.5rem; border-bottom: 1px solid var(--line); text-align: right; }
th:nth-child(2), td:nth-child(2) { text-align: left; }
#hours th, #hours td, #days td, #days th { text-align: right; }
.figure { display: flex; flex-wrap: wrap; gap: 0.5rem 2rem; align-items: flex-start; }
.figure svg.chart { flex: 1 1 20rem; }
svg.chart { width: 100%; height: auto; max-width: 36rem; display: block; }
svg .bar { fill: var(--bar); } svg .bar.before { fill: var(--before); }
svg .grid { stroke: var(--line); stroke-width: 1; } svg .base { stroke: var(--ink); }
svg text { fill: var(--ink); font: 14px system-ui, sans-serif; }
svg .amount { font-size: 13px; }
@media (max-width: 30rem) { body { padding: 0.5rem; } .big { font-size: 2.6rem; }
  th, td { padding: 0.15rem 0.3rem; font-size: 0.9rem; } }
)";

// Without a data-stamp, fetch or DOMParser the script stops at once and the page stays as served.
// `busy` keeps a slow answer from piling up requests, and is cleared after the catch so that a
// failure does not end the polling. A refused /stamp returns the old stamp, which reads as no
// change. The new stamp comes from the fetched page, not from the poll, so a change between the
// two requests is not missed. A page without a report element leaves both report and stamp alone,
// and the next tick tries again.
const char kScript[] = R"('use strict';
// Live takings: asks every second whether the archives changed, and when they did, fetches
// this page again and puts its report in place of the one shown.
(function () {
  var stamp = document.body.getAttribute('data-stamp');
  if (!stamp || !window.fetch || !window.DOMParser) return;
  document.documentElement.setAttribute('data-live', 'on');
  var busy = false;
  function swap(html) {
    var fresh = new DOMParser().parseFromString(html, 'text/html');
    var next = fresh.getElementById('report');
    var shown = document.getElementById('report');
    if (!next || !shown) return;
    shown.replaceWith(document.adoptNode(next));
    document.title = fresh.title;
    stamp = fresh.body.getAttribute('data-stamp') || stamp;
  }
  function tick() {
    if (busy || document.hidden) return;
    busy = true;
    fetch('/stamp', { cache: 'no-store', credentials: 'same-origin' })
      .then(function (r) { return r.ok ? r.text() : stamp; })
      .then(function (now) {
        if (now.trim() === stamp) return null;
        return fetch(location.href, { cache: 'no-store', credentials: 'same-origin' })
          .then(function (r) { return r.ok ? r.text() : null; })
          .then(function (html) { if (html) swap(html); });
      })
      .catch(function () { /* the server is away: the next tick asks again */ })
      .then(function () { busy = false; });
  }
  setInterval(tick, 1000);
})();
)";

// The three bars share a foot at y = 13 (8 + 5, 5 + 8, 3 + 10), on the light scheme's bar green.
// The xmlns is needed because the icon is loaded as an SVG document of its own.
const char kIcon[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="16" height="16" rx="3" fill="#2f6f4f"/><rect x="3" y="8" width="2" height="5" fill="#fff"/><rect x="7" y="5" width="2" height="8" fill="#fff"/><rect x="11" y="3" width="2" height="10" fill="#fff"/></svg>)";

}  // namespace web
