// The world table's own page. Names come from players: every text is put in
// with textContent, never as HTML.
#include <nlohmann/json.hpp>

#include "server/api.h"

namespace brixfall::server {
namespace {

// Ends in the middle of a script statement: worldPage puts the site's address there as a string
// literal, and pageAfter goes on with the semicolon. Neither half may contain a closing
// parenthesis directly followed by a double quote, which would end the raw string.
constexpr std::string_view pageBefore = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Brixfall: the world hall of fame</title>
<style>
body { background: #000; color: #aaa; font-family: monospace; margin: 2em auto; max-width: 52em; }
h1 { color: #fff; font-size: 1.4em; }
nav button { background: #00a; color: #fff; border: 1px solid #55f; font: inherit; margin-right: .5em; padding: .2em .8em; }
nav button[aria-pressed="true"] { background: #a00; }
table { border-collapse: collapse; margin-top: 1em; width: 100%; }
th, td { padding: .2em .6em; text-align: left; white-space: pre; }
th { color: #ff5; }
td.score, th.score { text-align: right; }
a { color: #5ff; }
#status { color: #f55; margin-top: 1em; }
</style>
</head>
<body>
<h1>The world hall of fame</h1>
<nav id="modes">
<button data-mode="all" aria-pressed="true">All</button><button data-mode="classic">Classic</button><button data-mode="hard">Hard</button><button data-mode="bastard">Bastard!</button>
</nav>
<table>
<thead><tr><th>#</th><th>Name</th><th>Mode</th><th class="score">Score</th><th class="score">Rows</th><th>Date</th><th></th></tr></thead>
<tbody id="entries"></tbody>
</table>
<p id="status"></p>
<script>
"use strict";
const siteUrl = )";

// show() runs at load, on a mode button and every 5000 ms. It clears the rows only after a good
// answer has been parsed, so a failed refresh leaves the last table standing under the message.
// watch() fetches the tape itself and hands it on in the address's fragment, which browsers do not
// send to the server. base64url() works in pieces of 0x8000 bytes because apply passes each byte
// as an argument and engines limit their number; it then swaps + and / for - and _ and drops the =
// padding, which have meanings of their own in addresses.
constexpr std::string_view pageAfter = R"(;
const modeLabels = { classic: "Classic", hard: "Hard", bastard: "Bastard!" };
let mode = "all";

function cell(row, text, className) {
  const td = document.createElement("td");
  td.textContent = text;
  if (className) td.className = className;
  row.appendChild(td);
  return td;
}

// The browser build plays a tape given as #replay=<base64url> on the game page.
function base64url(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

async function watch(event, entry) {
  event.preventDefault();
  const answer = await fetch(entry.tape);
  if (!answer.ok) { document.getElementById("status").textContent = "The tape could not be fetched."; return; }
  const bytes = new Uint8Array(await answer.arrayBuffer());
  window.location.href = siteUrl + "#replay=" + base64url(bytes);
}

async function show() {
  const status = document.getElementById("status");
  try {
    const answer = await fetch("/api/tables?mode=" + mode);
    const table = await answer.json();
    if (!answer.ok) throw new Error(table.message);
    const body = document.getElementById("entries");
    body.replaceChildren();
    for (const entry of table.entries) {
      const row = document.createElement("tr");
      cell(row, String(entry.rank));
      cell(row, entry.name);
      cell(row, modeLabels[entry.mode] || entry.mode);
      cell(row, String(entry.score), "score");
      cell(row, String(entry.rows), "score");
      cell(row, (entry.recordedAt || entry.receivedAt || "").slice(0, 10));
      const link = document.createElement("a");
      link.textContent = "Watch";
      link.href = entry.tape;
      link.addEventListener("click", (event) => watch(event, entry));
      cell(row, "").appendChild(link);
      body.appendChild(row);
    }
    status.textContent = table.entries.length ? "" : "No game has been sent yet.";
  } catch (error) {
    status.textContent = "The world table cannot be read just now.";
  }
}

for (const button of document.querySelectorAll("#modes button")) {
  button.addEventListener("click", () => {
    mode = button.dataset.mode;
    for (const other of document.querySelectorAll("#modes button")) other.setAttribute("aria-pressed", String(other === button));
    show();
  });
}
show();
setInterval(show, 5000);
</script>
</body>
</html>
)";

}  // namespace

std::string worldPage(const std::string& siteUrl) {
    std::string literal =
        nlohmann::json(siteUrl).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // Nothing in the literal may close the script.
    for (std::size_t at = literal.find("</"); at != std::string::npos; at = literal.find("</", at)) {
        // In a JavaScript string \/ is just /, so the script still sees the same address: a</b is
        // written a<\/b. The new text no longer matches the search, so looking again from the same
        // position moves on.
        literal.replace(at, 2, "<\\/");
    }
    return std::string(pageBefore) + literal + std::string(pageAfter);
}

}  // namespace brixfall::server
