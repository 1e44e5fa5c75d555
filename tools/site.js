/* The documentation site's own behaviour, in place of the scripts pkgdown
 * loads from content delivery networks, so that every page works without
 * network access (tools/site.R puts it beside the pages):
 *   - "On this page": the page's section headings listed in #toc, the
 *     current one marked as the page scrolls;
 *   - search: the box in the navigation bar looks words up in search.json
 *     and lists the sections that hold them;
 *   - copy buttons on code blocks, and the terms of a search marked on the
 *     page it led to.
 * Plain DOM and Bootstrap's own bundle (served with the site), nothing else.
 */
(function () {
  "use strict";

  // The site's root, relative to this page: where search.json lies.
  function siteRoot() {
    var input = document.getElementById("search-input");
    var index = input ? input.getAttribute("data-search-index") || "search.json" : "search.json";
    return index.replace(/search\.json$/, "");
  }

  // ---- On this page ----------------------------------------------------------

  function buildToc() {
    var nav = document.getElementById("toc");
    var main = document.querySelector("main");
    if (!nav || !main) return;
    var headings = main.querySelectorAll("h2, h3");
    var list = document.createElement("ul");
    list.className = "nav nav-pills flex-column";
    var current = list;
    var lastItem = null;
    headings.forEach(function (h) {
      var section = h.closest("[id]");
      var id = h.id || (section && section.id);
      if (!id || h.closest("#toc")) return;
      var item = document.createElement("li");
      item.className = "nav-item";
      var link = document.createElement("a");
      link.className = "nav-link";
      link.href = "#" + id;
      link.textContent = h.textContent.replace(/\s+/g, " ").trim();
      item.appendChild(link);
      if (h.tagName === "H3" && lastItem) {
        if (current === list) {
          current = document.createElement("ul");
          current.className = "nav nav-pills flex-column ms-3";
          lastItem.appendChild(current);
        }
        current.appendChild(item);
      } else {
        current = list;
        list.appendChild(item);
        lastItem = item;
      }
    });
    if (!list.children.length) return;
    nav.appendChild(list);
    if (window.bootstrap && window.bootstrap.ScrollSpy) {
      var bar = document.querySelector("nav.navbar");
      new window.bootstrap.ScrollSpy(document.body, {
        target: "#toc",
        offset: bar ? bar.offsetHeight + 1 : 0
      });
    }
  }

  // ---- search -----------------------------------------------------------------

  var index = null;

  function loadIndex() {
    if (!index) {
      index = fetch(siteRoot() + "search.json")
        .then(function (r) { return r.ok ? r.json() : []; })
        .catch(function () { return []; });
    }
    return index;
  }

  function words(text) {
    return (text || "").toLowerCase().split(/[^a-z0-9_.]+/).filter(function (w) {
      return w.length > 1;
    });
  }

  // Every word of the query must occur; a match in a heading or a title
  // counts more than one in the text.
  function search(entries, query) {
    var terms = words(query);
    if (!terms.length) return [];
    var scored = [];
    entries.forEach(function (e) {
      var heading = ((e.what || "") + " " + (e.title || "")).toLowerCase();
      var body = ((e.text || "") + " " + (e.code || "")).toLowerCase();
      var score = 0;
      for (var i = 0; i < terms.length; i++) {
        var inHeading = heading.indexOf(terms[i]) >= 0;
        var inBody = body.indexOf(terms[i]) >= 0;
        if (!inHeading && !inBody) return;
        score += inHeading ? 3 : 1;
      }
      scored.push({entry: e, score: score});
    });
    scored.sort(function (a, b) { return b.score - a.score; });
    return scored.slice(0, 20).map(function (s) { return s.entry; });
  }

  function resultHref(e, query) {
    var path = (e.path || "").replace(/^\//, "");
    return siteRoot() + path + "?q=" + encodeURIComponent(query) + (e.id ? "#" + e.id : "");
  }

  function setupSearch() {
    var input = document.getElementById("search-input");
    if (!input) return;
    var box = document.createElement("div");
    box.id = "search-results";
    box.className = "dropdown-menu";
    box.style.maxHeight = "70vh";
    box.style.overflowY = "auto";
    box.style.maxWidth = "40rem";
    input.parentNode.style.position = "relative";
    input.parentNode.appendChild(box);
    function show(entries, query) {
      box.innerHTML = "";
      if (!entries.length) {
        var none = document.createElement("span");
        none.className = "dropdown-item-text";
        none.textContent = "No results for \u201c" + query + "\u201d";
        box.appendChild(none);
      }
      entries.forEach(function (e) {
        var a = document.createElement("a");
        a.className = "dropdown-item search-result";
        a.href = resultHref(e, query);
        a.style.whiteSpace = "normal";
        var where = [e.dir, e.title].concat(e.previous_headings ? [e.previous_headings] : [])
          .concat(e.what && e.what !== e.title ? [e.what] : []);
        a.textContent = where.join(" \u203a ");
        box.appendChild(a);
      });
      box.classList.add("show");
    }
    function run() {
      var query = input.value;
      if (query.trim().length < 2) {
        box.classList.remove("show");
        return;
      }
      loadIndex().then(function (entries) { show(search(entries, query), query); });
    }
    input.addEventListener("focus", loadIndex);
    input.addEventListener("input", run);
    input.addEventListener("keydown", function (ev) {
      if (ev.key === "Enter") {
        ev.preventDefault();
        var first = box.querySelector("a.search-result");
        if (first) window.location.href = first.href;
      } else if (ev.key === "Escape") {
        box.classList.remove("show");
      }
    });
    document.addEventListener("click", function (ev) {
      if (!box.contains(ev.target) && ev.target !== input) box.classList.remove("show");
    });
    // The form has no action of its own: Enter goes to the first result.
    var form = input.closest("form");
    if (form) form.addEventListener("submit", function (ev) { ev.preventDefault(); });
  }

  // The words of the search that led here, marked in the page's text.
  function markQuery() {
    var query = new URL(window.location.href).searchParams.get("q");
    var main = document.querySelector("main");
    if (!query || !main) return;
    var terms = words(query);
    if (!terms.length) return;
    var pattern = new RegExp("(" + terms.map(function (t) {
      return t.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    }).join("|") + ")", "gi");
    var walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT, null);
    var nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    nodes.forEach(function (node) {
      if (!pattern.test(node.nodeValue) || node.parentNode.closest("script, style, mark")) return;
      pattern.lastIndex = 0;
      var span = document.createElement("span");
      span.innerHTML = node.nodeValue.replace(/[&<>]/g, function (c) {
        return {"&": "&amp;", "<": "&lt;", ">": "&gt;"}[c];
      }).replace(pattern, "<mark>$1</mark>");
      node.parentNode.replaceChild(span, node);
    });
  }

  // ---- copy buttons -------------------------------------------------------------

  function copyButtons() {
    if (!navigator.clipboard) return;
    document.querySelectorAll("div.sourceCode").forEach(function (block) {
      var button = document.createElement("button");
      button.type = "button";
      button.className = "btn btn-primary btn-copy-ex";
      button.title = "Copy to clipboard";
      button.setAttribute("aria-label", "Copy to clipboard");
      button.textContent = "Copy";
      button.addEventListener("click", function () {
        var text = block.textContent.replace(/^Copy/, "").replace(/\n#>[^\n]*/g, "");
        navigator.clipboard.writeText(text).then(function () {
          button.textContent = "Copied";
          setTimeout(function () { button.textContent = "Copy"; }, 1500);
        });
      });
      block.classList.add("hasCopyButton");
      block.insertBefore(button, block.firstChild);
    });
  }

  function start() {
    buildToc();
    setupSearch();
    markQuery();
    copyButtons();
    if (window.bootstrap && window.bootstrap.Tooltip) {
      document.querySelectorAll('[data-bs-toggle="tooltip"]').forEach(function (el) {
        new window.bootstrap.Tooltip(el);
      });
    }
  }

  // Exposed for the site's test, which runs a search as a reader would.
  window.dorvixSite = {search: function (query) {
    return loadIndex().then(function (entries) { return search(entries, query); });
  }};

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
