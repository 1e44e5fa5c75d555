#!/usr/bin/python3
"""Open every page of the documentation site in headless Chromium and check it.

    /usr/bin/python3 tools/site-test.py out/site out/site-check

The site is served on a loopback port for the run.  A checking page, served
beside the site's pages (same origin, so it may read them), loads each page
in a frame of a real browser and reports:
  - figures that did not load (an <img> that is not complete or has no
    width), and reference pages whose examples plot but show no figure;
  - broken links: links within the site whose target is not served, and
    anchors (#id) missing from their target page;
  - example errors: the error blocks pkgdown's example runs leave (.r-err);
  - formulas that MathJax did not typeset (the installed vignette, which
    tools/site.R copies to installed/, draws them as MathML);
  - anything loaded from another site: Chromium runs with the network off
    (every host name but the loopback's fails to resolve), and a page that
    asked for something elsewhere is reported;
  - navigation and "On this page": the navigation bar's links, and the
    section list of every page with two or more sections;
  - search: the box of each page finds a word the site holds, and the first
    result is served.
Links to other sites are counted, not followed.  Screenshots of the home page and of ti_denoise's
page are saved in the second directory.  Exit 1 on any problem.
"""

import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--hide-scrollbars",
    # The network off: no host name resolves but the loopback's.
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
]

CHECKER = """<!doctype html>
<html><head><meta charset="utf-8"><title>site check</title></head>
<body><pre id="result">pending</pre>
<script>
const pages = %s;
const fetched = new Map();
async function fetchText(url) {
  if (!fetched.has(url)) {
    fetched.set(url, fetch(url).then(async r => ({ok: r.ok, status: r.status,
                                                   text: r.ok ? await r.text() : ""}))
                                 .catch(e => ({ok: false, status: String(e), text: ""})));
  }
  return fetched.get(url);
}
function loaded(frame) {
  return new Promise(resolve => { frame.onload = resolve; });
}
async function check(page) {
  const problems = [];
  const frame = document.createElement("iframe");
  frame.style.width = "1280px";
  frame.style.height = "1000px";
  const done = loaded(frame);
  frame.src = page;
  document.body.appendChild(frame);
  await done;
  const doc = frame.contentDocument;
  const images = Array.from(doc.images);
  // Images load with the page; any still pending get a moment more.
  await Promise.all(images.filter(i => !i.complete).map(i => new Promise(r => {
    i.onload = r; i.onerror = r; setTimeout(r, 5000); })));
  for (const img of images) {
    if (!img.complete || img.naturalWidth === 0)
      problems.push("missing figure: " + img.getAttribute("src"));
  }
  const examples = doc.getElementById("ref-examples");
  if (examples) {
    const section = examples.parentElement;
    const code = section.textContent;
    if (/\\bplot\\(/.test(code) && section.querySelectorAll("img").length === 0)
      problems.push("examples plot but show no figure");
  }
  // Formulas typeset: once MathJax is done with the page, no TeX is left
  // raw in its text (pkgdown writes \\\\( .. \\\\) and \\\\[ .. \\\\]).
  const mathjax = frame.contentWindow.MathJax;
  if (mathjax && mathjax.Hub)
    await new Promise(r => { mathjax.Hub.Queue(r); setTimeout(r, 20000); });
  const raw = doc.body.innerText.match(/\\\\\\(.{0,60}?\\\\\\)|\\\\\\[.{0,60}?\\\\\\]/);
  if (raw) problems.push("formula not typeset: " + raw[0]);
  for (const err of doc.querySelectorAll(".r-err"))
    problems.push("example error: " + err.textContent.trim().slice(0, 300));
  for (const r of frame.contentWindow.performance.getEntriesByType("resource")) {
    if (new URL(r.name).origin !== location.origin)
      problems.push("loads from another site: " + r.name);
  }
  // The installed vignette and the benchmarks' results stand alone: no
  // navigation, no search.
  if (page.startsWith("installed/") || page.startsWith("bench/")) {
    frame.remove();
    return {page: page, title: doc.title, images: images.length, links: 0, external: 0,
            problems: problems};
  }
  if (doc.querySelectorAll("nav.navbar a.nav-link").length < 3)
    problems.push("the navigation bar has fewer than 3 links");
  const main = doc.querySelector("main");
  const toc = doc.getElementById("toc");
  const sections = main ? main.querySelectorAll("h2").length : 0;
  if (toc && sections >= 2 && toc.querySelectorAll("a.nav-link").length < sections)
    problems.push("On this page lists " + toc.querySelectorAll("a.nav-link").length +
                  " of " + sections + " sections");
  const site = frame.contentWindow.dorvixSite;
  // A word of every help page and of the article, looked up from each page
  // (whose depth the search must resolve its results from).
  const word = "threshold";
  if (!site) {
    problems.push("the site's script did not run");
  } else {
    const hits = await site.search(word);
    if (!hits.length) problems.push('search finds nothing for "' + word + '"');
  }
  const input = doc.getElementById("search-input");
  if (input) {
    input.value = word;
    input.dispatchEvent(new Event("input"));
    await new Promise(r => setTimeout(r, 300));
    const first = doc.querySelector("#search-results a.search-result");
    if (!first) problems.push('the search box shows no result for "' + word + '"');
    else if (!(await fetchText(first.href.split("?")[0])).ok)
      problems.push("the first search result is not served: " + first.href);
  }
  let external = 0;
  const base = frame.contentWindow.location.href;
  const targets = new Set();
  for (const a of doc.querySelectorAll("a[href], link[href]")) {
    const url = new URL(a.getAttribute("href"), base);
    if (url.origin !== location.origin) { external += 1; continue; }
    targets.add(url.href);
  }
  for (const href of targets) {
    const url = new URL(href);
    const target = url.href.split("#")[0];
    const r = await fetchText(target);
    if (!r.ok) { problems.push("broken link: " + href + " (" + r.status + ")"); continue; }
    if (url.hash.length > 1 && /\\.html$|\\/$/.test(url.pathname)) {
      const id = decodeURIComponent(url.hash.slice(1));
      const parsed = new DOMParser().parseFromString(r.text, "text/html");
      if (!parsed.getElementById(id) && parsed.getElementsByName(id).length === 0)
        problems.push("broken anchor: " + href);
    }
  }
  const title = doc.title;
  frame.remove();
  return {page: page, title: title, images: images.length, links: targets.size,
          external: external, problems: problems};
}
(async () => {
  const out = [];
  for (const page of pages) {
    try { out.push(await check(page)); }
    catch (e) { out.push({page: page, problems: ["could not be checked: " + e]}); }
  }
  document.getElementById("result").textContent = JSON.stringify(out);
})();
</script></body></html>
"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("site-test: chromium is not installed (Debian: apt-get install chromium; "
             "make deps installs it)")


def run_browser(browser, profile, args, timeout):
    command = [browser] + CHROMIUM_FLAGS + ["--user-data-dir=" + profile] + args
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout)


def main(site, out):
    site = os.path.abspath(site)
    os.makedirs(out, exist_ok=True)
    pages = sorted(os.path.relpath(os.path.join(d, f), site)
                   for d, _, files in os.walk(site) for f in files if f.endswith(".html"))
    if "installed/dorvix.html" not in pages:
        print("site-test: the installed vignette (installed/dorvix.html) is missing; make site copies it")
        return 1
    checker = "_site_check.html"
    with open(os.path.join(site, checker), "w") as f:
        f.write(CHECKER % json.dumps(pages))
    handler = functools.partial(QuietHandler, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    root = "http://127.0.0.1:%d/" % server.server_address[1]
    browser = chromium()
    profile = tempfile.mkdtemp(prefix="dorvix-chromium-")
    try:
        done = run_browser(browser, profile, ["--virtual-time-budget=600000", "--dump-dom",
                                              root + checker], timeout=600)
        found = re.search(r'<pre id="result">(.*?)</pre>', done.stdout, flags=re.S)
        if not found or found.group(1) == "pending":
            print("site-test: the checking page did not finish in Chromium")
            print(done.stderr[-3000:])
            return 1
        results = json.loads(found.group(1).replace("&lt;", "<").replace("&gt;", ">")
                             .replace("&quot;", '"').replace("&amp;", "&"))
        for name, page in (("home.png", "index.html"),
                           ("ti_denoise.png", "reference/ti_denoise.html")):
            shot = os.path.abspath(os.path.join(out, name))
            run_browser(browser, profile, ["--window-size=1280,2400", "--virtual-time-budget=20000",
                                           "--screenshot=" + shot, root + page], timeout=120)
            if not os.path.exists(shot) or os.path.getsize(shot) < 10000:
                results.append({"page": page, "problems": ["no screenshot was taken"]})
    finally:
        server.shutdown()
        os.remove(os.path.join(site, checker))
        shutil.rmtree(profile, ignore_errors=True)
    bad = [r for r in results if r["problems"]]
    for r in bad:
        for p in r["problems"]:
            print("%s: %s" % (r["page"], p))
    checked = [r for r in results if "links" in r]
    print("site-test: %d pages, %d figures, %d links within the site, %d to other sites "
          "(not followed); screenshots in %s" %
          (len(checked), sum(r["images"] for r in checked), sum(r["links"] for r in checked),
           sum(r["external"] for r in checked), out))
    print("site-test: %d passed, %d failed" % (len(results) - len(bad), len(bad)))
    return 1 if bad or len(checked) != len(pages) else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
