// The chart page's own script: draws the page's data block (the JSON
// element of id chart-data) with dygraphs: each
// series on its axis with its name, unit and colour beside the chart, a
// check box to hide it, the end of each run as a dashed line with its exit
// code on hover. It reports on <body> what it drew (data-state,
// data-points, data-series, data-series-names, data-axes, data-run-ends,
// data-run-ends-shown (inside the plot), data-drawn: each series' lowest..highest value as the chart holds it,
// data-scrolls, data-clipped-labels, data-draw-ms; data-error on a script
// error), so that a test in a headless browser can read it back. Text from the data goes into the page
// only through textContent, never as markup.
(function () {
  "use strict";
  var started = performance.now();
  var body = document.body;
  window.addEventListener("error", function (event) {
    body.setAttribute("data-state", "error");
    body.setAttribute("data-error", String(event.message));
  });

  var data = JSON.parse(document.getElementById("chart-data").textContent);
  var timeAxis = data.x === "time";
  var series = data.series;
  var colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2"];
  document.getElementById("summary").textContent = data.summary || "";

  function pad(n, width) { var s = String(n); while (s.length < width) s = "0" + s; return s; }
  // Times are the wall clock as logged; read as UTC they give back exactly
  // the log's local times, whatever the viewer's time zone.
  function dateText(d) {
    return d.getUTCFullYear() + "-" + pad(d.getUTCMonth() + 1, 2) + "-" + pad(d.getUTCDate(), 2);
  }
  function clockText(d, seconds, millis) {
    var t = pad(d.getUTCHours(), 2) + ":" + pad(d.getUTCMinutes(), 2);
    if (seconds) t += ":" + pad(d.getUTCSeconds(), 2);
    if (millis) t += "." + pad(d.getUTCMilliseconds(), 3);
    return t;
  }
  // The readout shows the time as logged: the logged second, not where in
  // it a reading was spread.
  function loggedTime(x) {
    var d = new Date(Math.floor(x / 1000) * 1000);
    return dateText(d) + " " + clockText(d, true, false);
  }
  // Tick labels always carry hh:mm; finer ticks add seconds and milliseconds.
  // dygraphs' granularities: below 7 sub-second, below 12 seconds, 20 up days.
  function timeTick(d, granularity) {
    if (granularity >= 20) return dateText(d);
    var midnight = d.getUTCHours() === 0 && d.getUTCMinutes() === 0 && d.getUTCSeconds() === 0 &&
        d.getUTCMilliseconds() === 0;
    if (granularity >= 12) return midnight ? dateText(d) : clockText(d, false, false);
    return clockText(d, true, granularity < 7);
  }
  // Value labels in at most about 8 characters, so the axis never clips them.
  function shortNumber(v) {
    if (v === 0) return "0";
    var size = Math.abs(v);
    if (size >= 1e6 || size < 1e-3) return v.toExponential(2).replace("e+", "e");
    return String(parseFloat(v.toPrecision(6)));
  }
  function withUnit(v, unit) {
    if (v === null || v === undefined || isNaN(v)) return "";
    return String(v) + (unit ? " " + unit : "");
  }

  var toX = timeAxis ? function (x) { return new Date(x * 1000); } : function (x) { return x; };
  var rows = data.rows;
  var points = 0;
  var breaks = 0;
  for (var i = 0; i < rows.length; i++) {
    var row = rows[i];
    row[0] = toX(row[0]);
    var empty = true;
    for (var j = 1; j < row.length; j++) if (row[j] !== null) { empty = false; break; }
    // A row of nulls breaks every curve: NaN is drawn as a break, while a
    // null alone (a series the record did not carry) is stepped over.
    if (empty) { for (j = 1; j < row.length; j++) row[j] = NaN; breaks++; } else { points++; }
  }
  var ends = data.run_ends.map(function (end) {
    return { x: toX(end.x), code: end.code, time: end.time };
  });

  function isNormalEnd(code) { return code === 50 || code === 51; }
  function endText(end) {
    var meaning = end.code === 50 ? " (exit key)" : end.code === 51 ? " (EOT from the device)" : " (an error)";
    return "Run ended: Exit Code " + end.code + meaning + " at " + end.time;
  }

  var chart = document.getElementById("chart");
  var graph = null;
  var reported = false;

  var endsShown = 0;
  function drawRunEnds(ctx, area, g) {
    var many = ends.length > 40;
    endsShown = 0;
    ctx.save();
    ctx.setLineDash(many ? [2, 4] : [5, 4]);
    ctx.lineWidth = many ? 1 : 1.5;
    ctx.globalAlpha = many ? 0.45 : 1;
    ends.forEach(function (end) {
      var x = g.toDomXCoord(end.x);
      if (x < area.x - 1 || x > area.x + area.w + 1) return;
      // On the plot's edge a mark is lost in the frame: counted when clear of it.
      if (x >= area.x + 2 && x <= area.x + area.w - 2) endsShown++;
      ctx.strokeStyle = isNormalEnd(end.code) ? "#777" : "#d22";
      ctx.beginPath();
      ctx.moveTo(Math.round(x) + 0.5, area.y);
      ctx.lineTo(Math.round(x) + 0.5, area.y + area.h);
      ctx.stroke();
    });
    ctx.restore();
  }

  function axisNames(axis) {
    return series.filter(function (s) { return s.axis === axis; })
      .map(function (s) { return s.unit ? s.name + " (" + s.unit + ")" : s.name; }).join(", ");
  }

  function reportDrawn(g) {
    if (reported) return;
    reported = true;
    body.setAttribute("data-points", String(points));
    body.setAttribute("data-series", String(series.length));
    body.setAttribute("data-series-names", series.map(function (s) { return s.name; }).join("\n"));
    body.setAttribute("data-axes", series.map(function (s) { return String(s.axis); }).join(","));
    body.setAttribute("data-run-ends", String(ends.length));
    body.setAttribute("data-run-ends-shown", String(endsShown));
    if (g) {
      // What the chart holds, series by series: its lowest and highest
      // value as drawn, so a test reads back the numbers, not the JSON.
      var drawn = series.map(function (s, index) {
        var low = Infinity, high = -Infinity;
        for (var r = 0; r < g.numRows(); r++) {
          var v = g.getValue(r, index + 1);
          if (v === null || isNaN(v)) continue;
          low = Math.min(low, v);
          high = Math.max(high, v);
        }
        return low + ".." + high;
      });
      body.setAttribute("data-drawn", drawn.join(";"));
      // The page must fit its window: no scrollbars, nothing cut off.
      var root = document.documentElement;
      var scrolls = root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight;
      body.setAttribute("data-scrolls", scrolls ? "yes" : "no");
      var clipped = 0;
      var labels = document.querySelectorAll(".dygraph-axis-label");
      for (var k = 0; k < labels.length; k++) {
        if (labels[k].scrollWidth > labels[k].clientWidth + 1) clipped++;
      }
      body.setAttribute("data-clipped-labels", String(clipped));
    }
    body.setAttribute("data-draw-ms", String(Math.round(performance.now() - started)));
    if (!body.hasAttribute("data-error")) body.setAttribute("data-state", "drawn");
  }

  if (points === 0) {
    chart.textContent = "No readings to draw.";
    reportDrawn(null);
    return;
  }

  var labels = [timeAxis ? "Time" : "Record"];
  var seriesOptions = {};
  series.forEach(function (s, index) {
    // Labels must differ for dygraphs; a name seen twice gets its place added.
    var label = s.unit ? s.name + " (" + s.unit + ")" : s.name;
    if (labels.indexOf(label) >= 0) label += " [" + (index + 1) + "]";
    labels.push(label);
    seriesOptions[label] = { axis: s.axis === 2 ? "y2" : "y" };
  });
  var readout = document.getElementById("readout");
  var options = {
    labels: labels,
    colors: colours.slice(0, series.length),
    series: seriesOptions,
    legend: "never",
    showRangeSelector: true,
    rangeSelectorHeight: 36,
    connectSeparatedPoints: true,
    // A dot marks a curve's end at a break; with many breaks the dots would
    // hide the curve.
    drawGapEdgePoints: breaks <= 40,
    xRangePad: 12,
    resizable: "passive",
    ylabel: axisNames(1),
    y2label: axisNames(2) || undefined,
    underlayCallback: drawRunEnds,
    drawCallback: reportDrawn,
    highlightCallback: function (event, x, pts) {
      var lines = [timeAxis ? loggedTime(x) : "record " + x];
      pts.forEach(function (p) {
        var s = series[labels.indexOf(p.name) - 1];
        if (s && p.yval !== null && !isNaN(p.yval)) lines.push(s.name + ": " + withUnit(p.yval, s.unit));
      });
      readout.textContent = lines.join("\n");
    },
    unhighlightCallback: function () { readout.textContent = ""; },
    axes: {
      x: { axisLabelWidth: 96 },
      y: { axisLabelWidth: 72, axisLabelFormatter: shortNumber },
      y2: { axisLabelWidth: 72, axisLabelFormatter: shortNumber, drawGrid: false, independentTicks: true },
    },
  };
  if (timeAxis) {
    options.labelsUTC = true;
    options.axes.x.axisLabelFormatter = timeTick;
  }
  graph = new Dygraph(chart, rows, options);

  // The series beside the chart: colour, name, unit, axis; a check box
  // hides one and lets the others fill the scale.
  var seriesBox = document.getElementById("series");
  series.forEach(function (s, index) {
    var box = document.createElement("input");
    box.type = "checkbox";
    box.checked = true;
    box.addEventListener("change", function () { graph.setVisibility(index, box.checked); });
    var swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = colours[index % colours.length];
    var name = document.createElement("span");
    name.className = "name";
    name.textContent = s.unit ? s.name + " (" + s.unit + ")" : s.name;
    var axis = document.createElement("span");
    axis.className = "axis";
    axis.textContent = s.axis === 2 ? " right axis" : " left axis";
    var wrap = document.createElement("label");
    wrap.appendChild(box);
    wrap.appendChild(swatch);
    wrap.appendChild(name);
    if (series.some(function (t) { return t.axis === 2; })) wrap.appendChild(axis);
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
    tip.style.left = Math.min(event.clientX + 12, window.innerWidth - 340) + "px";
    tip.style.top = (event.clientY + 12) + "px";
    tip.hidden = false;
  });
  chart.addEventListener("mouseleave", function () { tip.hidden = true; });
})();
