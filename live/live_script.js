// The live page's script: runs before the page script, wraps the chart
// library's constructor to learn the chart that the page script makes, then
// connects to /events and adds each batch of rows as it arrives. It keeps at
// most config.maxPoints rows: past twice that, the rows are reduced as the
// server reduces them (each bucket's first, lowest, highest and last value
// of every series, and every break). "pause" stops redrawing while rows keep
// arriving; "download CSV" saves the rows drawn. On a lost connection it
// reconnects by itself, from the last event it had, and says so in the
// status line; when the server says the page must start again (its data was
// read anew, or this page fell too far behind), it loads the page again.
//
// It reports on <body> for tests: data-live-state ("connecting",
// "connected", "reconnecting", "paused", "reloading"), data-live-rows (rows
// held), data-live-readings (readings received since the page loaded),
// data-live-last-id; window.zendrelLive gives series n's values held
// (values(n)), the rows drawn (drawnRows()) and the run ends (runEnds()).
// Log text never becomes markup: it reaches the page through textContent.
(function () {
  "use strict";
  var body = document.body;
  var config = JSON.parse(document.getElementById("live-config").textContent);
  var data = JSON.parse(document.getElementById("chart-data").textContent);
  var timeAxis = data.x === "time";
  var toX = timeAxis ? function (x) { return new Date(x * 1000); } : function (x) { return x; };
  var columns = data.series.length + 1;

  var graph = null;
  var rows = null;
  var ends = [];
  var paused = false;
  var waitingToDraw = false;
  var received = 0;
  var lastId = config.after;
  var source = null;
  var retryMs = 1000;

  function isNormalEnd(code) { return code === 50 || code === 51; }

  // The page script's own run-end marks cover the ends it was given; this
  // one draws the ends that arrived later, the same way.
  function drawLaterEnds(ctx, area, g) {
    ctx.save();
    ctx.setLineDash([5, 4]);
    ctx.lineWidth = 1.5;
    ends.forEach(function (end) {
      var x = g.toDomXCoord(end.x);
      if (x < area.x || x > area.x + area.w) return;
      ctx.strokeStyle = isNormalEnd(end.code) ? "#777" : "#d22";
      ctx.beginPath();
      ctx.moveTo(Math.round(x) + 0.5, area.y);
      ctx.lineTo(Math.round(x) + 0.5, area.y + area.h);
      ctx.stroke();
    });
    ctx.restore();
  }

  var Library = window.Dygraph;
  function LiveDygraph(div, file, attrs) {
    var own = attrs.underlayCallback;
    attrs.underlayCallback = function (ctx, area, g) {
      if (own) own(ctx, area, g);
      drawLaterEnds(ctx, area, g);
    };
    graph = new Library(div, file, attrs);
    rows = file;
    return graph;
  }
  LiveDygraph.prototype = Library.prototype;
  Object.setPrototypeOf(LiveDygraph, Library);
  window.Dygraph = LiveDygraph;

  // The status line and the two controls, beside the summary.
  var bar = document.createElement("p");
  bar.id = "live";
  var status = document.createElement("span");
  status.id = "live-status";
  var pauseBox = document.createElement("input");
  pauseBox.type = "checkbox";
  pauseBox.id = "live-pause";
  var pauseLabel = document.createElement("label");
  pauseLabel.appendChild(pauseBox);
  pauseLabel.appendChild(document.createTextNode(" pause"));
  var csvButton = document.createElement("button");
  csvButton.type = "button";
  csvButton.id = "live-csv";
  csvButton.textContent = "download CSV";
  bar.appendChild(status);
  bar.appendChild(document.createTextNode(" "));
  bar.appendChild(pauseLabel);
  bar.appendChild(document.createTextNode(" "));
  bar.appendChild(csvButton);

  function setState(state, text) {
    body.setAttribute("data-live-state", state);
    status.textContent = text;
    if (state === "connected" || state === "paused") {
      status.textContent += ", " + received + (received === 1 ? " reading" : " readings") +
                            " since the page was loaded";
    }
  }
  function report() {
    body.setAttribute("data-live-rows", String(rows ? rows.length : 0));
    body.setAttribute("data-live-readings", String(received));
    body.setAttribute("data-live-last-id", lastId);
  }

  // A row of nulls (NaN once added) breaks every curve; a null alone is a
  // series the record did not carry, stepped over as on the loaded page.
  function isBreak(row) {
    for (var c = 1; c < row.length; c++) if (row[c] !== null && row[c] === row[c]) return false;
    return true;
  }

  // The rows to keep of rows[from..to): per bucket of x, each series'
  // first, lowest, highest and last; every break row.
  function reduce(list, buckets) {
    var n = list.length;
    if (n < 3) return list;
    var low = +list[0][0];
    var span = +list[n - 1][0] - low;
    var keep = new Uint8Array(n);
    var picks = {};
    for (var i = 0; i < n; i++) {
      var row = list[i];
      if (isBreak(row)) { keep[i] = 1; continue; }
      var b = span > 0 ? Math.min(buckets - 1, Math.floor((+row[0] - low) / span * buckets)) : 0;
      for (var c = 1; c < row.length; c++) {
        var v = row[c];
        if (v === null || v !== v) continue;  // no value, or NaN
        var key = b * 64 + c;
        var p = picks[key];
        if (!p) { picks[key] = { first: i, last: i, low: i, high: i }; continue; }
        p.last = i;
        if (v < list[p.low][c]) p.low = i;
        if (v > list[p.high][c]) p.high = i;
      }
    }
    Object.keys(picks).forEach(function (key) {
      var p = picks[key];
      keep[p.first] = keep[p.last] = keep[p.low] = keep[p.high] = 1;
    });
    var kept = [];
    for (var k = 0; k < n; k++) if (keep[k]) kept.push(list[k]);
    return kept;
  }

  function insert(row) {
    var n = rows.length;
    if (n === 0 || +rows[n - 1][0] <= +row[0]) { rows.push(row); return; }
    // The loaded page spread the readings of a logged second across it; one
    // more of that same second goes after them, in the order it came.
    if (timeAxis && Math.floor(+rows[n - 1][0] / 1000) * 1000 === +row[0]) {
      row[0] = rows[n - 1][0];
      rows.push(row);
      return;
    }
    // A clock set back: the row goes in its place, as dygraphs needs.
    var lo = 0, hi = n;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (+rows[mid][0] <= +row[0]) lo = mid + 1; else hi = mid;
    }
    rows.splice(lo, 0, row);
  }

  function redraw() {
    if (paused || !graph) { waitingToDraw = true; return; }
    waitingToDraw = false;
    graph.updateOptions({ file: rows });
  }

  function onBatch(event) {
    var batch = JSON.parse(event.data);
    lastId = event.lastEventId || lastId;
    if (!graph || batch.rows.some(function (row) { return row.length > columns; })) {
      // The page had nothing to draw yet, or a record brought a new series:
      // the page starts again from the server's history, which has it all.
      if (batch.rows.length > 0) reload();
      return;
    }
    batch.rows.forEach(function (row) {
      while (row.length < columns) row.push(null);
      row[0] = toX(row[0]);
      if (isBreak(row)) {
        for (var c = 1; c < row.length; c++) row[c] = NaN;
      } else {
        received++;
      }
      insert(row);
    });
    batch.ends.forEach(function (end) {
      ends.push({ x: toX(end.x), code: end.code, time: end.time });
    });
    if (rows.length > 2 * config.maxPoints) {
      var kept = reduce(rows, Math.max(1, Math.floor(config.maxPoints / (4 * (columns - 1)))));
      rows.length = 0;
      Array.prototype.push.apply(rows, kept);
    }
    if (received > 0) retitle();
    report();
    var state = body.getAttribute("data-live-state");
    if (state === "connected" || state === "paused") setState(state, state === "paused" ? "Live: paused" : "Live: connected");
    redraw();
  }

  // The header was written for the history the page was loaded with. Its
  // range is kept up to the newest reading; its counts stay those of the
  // load, and the summary says so (the status line counts what came since).
  function retitle() {
    if (!timeAxis || rows.length === 0) return;
    var cut = data.title.lastIndexOf(" to ");
    if (cut < 0) return;
    var newest = rows[rows.length - 1][0];
    var text = data.title.slice(0, cut + 4) + newest.toISOString().slice(0, 19).replace("T", " ");
    document.getElementById("title").textContent = text;
    document.title = text;
    var summary = document.getElementById("summary");
    if (data.summary && summary.textContent === data.summary) {
      summary.textContent = "When the page was loaded: " + data.summary;
    }
  }

  function reload() {
    setState("reloading", "Live: loading the chart again");
    if (source) source.close();
    window.location.reload();
  }

  function connect() {
    setState(body.getAttribute("data-live-state") === "reconnecting" ? "reconnecting" : "connecting",
             status.textContent || "Live: connecting");
    source = new EventSource("/events?after=" + encodeURIComponent(lastId));
    source.onopen = function () {
      retryMs = 1000;
      setState(paused ? "paused" : "connected", paused ? "Live: paused" : "Live: connected");
    };
    source.onmessage = onBatch;
    source.addEventListener("resync", reload);
    source.onerror = function () {
      setState("reconnecting", "Live: connection lost, reconnecting");
      if (source.readyState !== EventSource.CLOSED) return;
      // The browser gave up (the server refused or is gone): try again
      // from the last event, less often the longer it fails.
      setTimeout(connect, retryMs);
      retryMs = Math.min(10000, retryMs * 2);
    };
  }

  function csvField(text) {
    return /[",\r\n]/.test(text) ? "\"" + text.replace(/"/g, "\"\"") + "\"" : text;
  }
  function csvTime(x) {
    if (!timeAxis) return String(x);
    return x.toISOString().slice(0, 19).replace("T", " ");
  }
  function downloadCsv() {
    var header = [timeAxis ? "time" : "record"].concat(data.series.map(function (s) {
      return s.unit ? s.name + " (" + s.unit + ")" : s.name;
    }));
    var lines = [header.map(csvField).join(",")];
    (rows || []).forEach(function (row) {
      if (isBreak(row)) return;
      var fields = [csvTime(row[0])];
      for (var c = 1; c < row.length; c++) {
        fields.push(row[c] === null || row[c] !== row[c] ? "" : String(row[c]));
      }
      lines.push(fields.join(","));
    });
    var blob = new Blob([lines.join("\r\n") + "\r\n"], { type: "text/csv" });
    var link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = "chart.csv";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  }

  pauseBox.addEventListener("change", function () {
    paused = pauseBox.checked;
    if (paused) {
      setState("paused", "Live: paused");
    } else {
      setState("connected", "Live: connected");
      if (waitingToDraw) redraw();
    }
  });
  csvButton.addEventListener("click", downloadCsv);

  window.zendrelLive = {
    values: function (series) {
      return (rows || []).filter(function (row) { return !isBreak(row); })
        .map(function (row) { return row[series + 1]; });
    },
    drawnRows: function () { return graph ? graph.numRows() : 0; },
    runEnds: function () { return data.run_ends.length + ends.length; },
  };

  document.addEventListener("DOMContentLoaded", function () {
    var summary = document.getElementById("summary");
    summary.parentNode.insertBefore(bar, summary.nextSibling);
    report();
    connect();
  });
})();
