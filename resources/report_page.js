"use strict";

// What the two report pages share: the frame every printed sheet gets (its
// head and foot are the sheet's top and bottom margin), the escaping of the
// values the program hands over, and printing. The page's body names its
// title in data-title; the page's own script fills #list_ctrl.

(function () {
  var title = document.createElement("div");
  title.className = "title";
  title.textContent = document.body.getAttribute("data-title") || "";
  var content = document.createElement("td");
  content.appendChild(title);
  var list = document.createElement("div");
  list.id = "list_ctrl";
  content.appendChild(list);
  var frame = document.createElement("table");
  frame.className = "page_frame";
  frame.innerHTML = '<thead><tr><td class="page_space"></td></tr></thead>' +
    '<tfoot><tr><td class="page_space"></td></tr></tfoot><tbody><tr></tr></tbody>';
  frame.querySelector("tbody > tr").appendChild(content);
  document.body.insertBefore(frame, document.body.firstChild);
})();

// Every value the program hands over is shown as text, never read as markup.
function esc(value) {
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// The report as built so far goes on the page.
function show_report(html) {
  document.getElementById("list_ctrl").innerHTML = html;
}

function Print() {
  window.print();
}
