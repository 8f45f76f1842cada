// The chart page's own script: draws the embedded table with dygraphs, the
// end of each run as a dashed line with its exit code on hover, and reports
// on <body> what it drew (data-state, data-points, data-series,
// data-run-ends, data-draw-ms; data-error on a script error), so that a
// test in a headless browser can read it back. Text from the data goes into
// the page only through textContent, never as markup.
(function () {
  "use strict";
  var started = performance.now();
  var body = document.body;
  window.addEventListener("error", function (event) {
    body.setAttribute("data-state", "error");
    body.setAttribute("data-error", String(event.message));
  });

  var data = JSON.parse(document.getElementById("chart-data").textContent);
  var timeAxis = data.timeAxis;
  // Times are the wall clock as logged; shown as UTC they read exactly as
  // the log's local times, whatever the viewer's time zone.
  var toX = timeAxis ? function (x) { return new Date(x * 1000); } : function (x) { return x; };
  var rows = data.rows;
  for (var i = 0; i < rows.length; i++) rows[i][0] = toX(rows[i][0]);
  var ends = data.runEnds.map(function (end) {
    return { x: toX(end[0]), code: end[1], time: end[2] };
  });
  var points = rows.length - data.gaps.length;

  function isNormalEnd(code) { return code === 50 || code === 51; }
  function endText(end) {
    var meaning = end.code === 50 ? " (exit key)" : end.code === 51 ? " (EOT from the device)" : " (an error)";
    return "Run ended: Exit Code " + end.code + meaning + " at " + end.time;
  }
  function showValue(v) { return v === null || v === undefined ? "" : String(v); }

  var chart = document.getElementById("chart");
  var graph = null;
  var reported = false;

  function drawRunEnds(ctx, area, g) {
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

  function reportDrawn(g) {
    if (reported) return;
    reported = true;
    body.setAttribute("data-points", String(g.numRows() - data.gaps.length));
    body.setAttribute("data-series", String(g.numColumns() - 1));
    body.setAttribute("data-run-ends", String(ends.length));
    body.setAttribute("data-draw-ms", String(Math.round(performance.now() - started)));
    if (!body.hasAttribute("data-error")) body.setAttribute("data-state", "drawn");
  }

  var options = {
    labels: data.labels,
    legend: "follow",
    showRangeSelector: true,
    rangeSelectorHeight: 36,
    connectSeparatedPoints: false,
    drawGapEdgePoints: true,
    labelsSeparateLines: true,
    underlayCallback: drawRunEnds,
    drawCallback: reportDrawn,
    axes: { x: { axisLabelWidth: 72 }, y: { valueFormatter: showValue } },
  };
  if (timeAxis) {
    options.labelsUTC = true;
  } else {
    options.axes.x.valueFormatter = function (x) { return "record " + x; };
  }

  if (points === 0) {
    chart.textContent = "No readings to draw.";
    reportDrawn({ numRows: function () { return data.gaps.length; }, numColumns: function () { return 1; } });
    return;
  }
  graph = new Dygraph(chart, rows, options);

  // One check box per series, to hide a series and let the others fill the scale.
  var seriesBox = document.getElementById("series");
  data.labels.slice(1).forEach(function (label, index) {
    var box = document.createElement("input");
    box.type = "checkbox";
    box.checked = true;
    box.addEventListener("change", function () { graph.setVisibility(index, box.checked); });
    var wrap = document.createElement("label");
    wrap.appendChild(box);
    wrap.appendChild(document.createTextNode(" " + label));
    seriesBox.appendChild(wrap);
  });

  // The exit code of a run end under the pointer.
  var tip = document.getElementById("tip");
  chart.addEventListener("mousemove", function (event) {
    var box = chart.getBoundingClientRect();
    var px = event.clientX - box.left;
    var best = null;
    var bestDistance = 6;
    ends.forEach(function (end) {
      var distance = Math.abs(graph.toDomXCoord(end.x) - px);
      if (distance <= bestDistance) { best = end; bestDistance = distance; }
    });
    if (!best) { tip.hidden = true; return; }
    tip.textContent = endText(best);
    tip.style.left = (event.clientX + 12) + "px";
    tip.style.top = (event.clientY + 12) + "px";
    tip.hidden = false;
  });
  chart.addEventListener("mouseleave", function () { tip.hidden = true; });
})();
