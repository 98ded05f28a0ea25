// The map page of MovraViewer. The program draws by calling the seven functions
// below with string arguments, in the order of its drawing sequence:
//
//   addLogPolyLine('#RRGGBB')         begin the path of the next track
//   pushRawPos('id','lat','lon')      append a point to the path of track id
//   pushPOI('k','lat','lon')          place marker k
//   update()                          draw everything pushed since the last update()
//   showRawPath('id','1'|'0')         show or hide the path of track id
//   setBounds('id')                   fit the view to the path of track id
//   clear()                           remove every path and marker
//
// When an update() draws new paths, the view takes in every path that is not
// hidden, with a margin: tracks just read or loaded are in sight at once.
// setBounds() then fits the view to one track.
//
// addLogPolyLine carries no id: a path takes the id of the first point pushed
// after it. A track without points gets no point, so at update() such a path
// takes its place in the sequence (the ids of one sequence are consecutive), or,
// when no path of the sequence had points, the id of the first show request
// that follows. A path that is sent again replaces the one held under its id; a
// show request for a path not held yet is remembered for it.
//
// A big drawing (a full logger memory is half a million points) becomes map
// layers a few paths at a time, between which the page goes on painting and
// answering the mouse; the view is fitted first, so that the paths appear in
// place one after another.
//
// Nothing here calls back into the program. movraMapState() changes nothing
// that is shown.
(function() {
'use strict';

var DEFAULT_TILE_URL = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
var DEFAULT_ATTRIBUTION =
    '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';
var DEFAULT_COLOR = '#0000FF';

var config = window.movraMapConfig || {};
var tileUrl = typeof config.tileUrl === 'string' ? config.tileUrl : DEFAULT_TILE_URL;
// The program's own server hands the tiles out of its disk cache (fetching
// from tileUrl only what it does not hold yet); the notice stays tileUrl's.
var tileRoute = typeof config.tileRoute === 'string' ? config.tileRoute : '';

function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, function(c) {
        return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', '\'': '&#39;'}[c];
    });
}

// A configured attribution is plain text; the standard server gets its own notice.
function attributionFor(url, text) {
    if (typeof text === 'string' && text !== '') {
        return escapeHtml(text);
    }
    return url === DEFAULT_TILE_URL ? DEFAULT_ATTRIBUTION : '';
}

// The part of the map in sight, in whole layer pixels: what the track and pin
// canvases draw first.
function viewInLayerPixels(map) {
    return L.bounds(map.containerPointToLayerPoint([0, 0]).floor(),
                    map.containerPointToLayerPoint(map.getSize()).ceil());
}

// The tracks' canvas, with a margin round the view for drags. At a new view
// (after a drag or a zoom) the track lines draw their runs in sight at once,
// and the margin is drawn on the next frame, so that the frame that shows the
// new view does half the work or less. (The first part is drawn unclipped:
// a clip would change how the browser smooths the lines' edges.)
var TrackCanvas = L.Canvas.extend({
    _update: function() {
        if (this._map._animatingZoom && this._bounds) {
            return;
        }
        if (this._margin) {
            cancelAnimationFrame(this._margin);
            this._margin = null;
        }
        // Whole pixels, so that the two parts meet without a seam.
        var view = viewInLayerPixels(this._map);
        this._sight = view;
        try {
            this._resetCanvas();
        } finally {
            this._sight = null;
        }
        var self = this, bounds = this._bounds;
        this._margin = requestAnimationFrame(function() {
            self._margin = null;
            if (self._map && self._bounds === bounds) {
                self._drawMargin(view);
            }
        });
    },

    // Leaflet's canvas update, but a canvas of the same size is cleared
    // rather than made anew (setting its size allocates it again).
    _resetCanvas: function() {
        L.Renderer.prototype._update.call(this);
        var b = this._bounds, container = this._container, size = b.getSize();
        var m = L.Browser.retina ? 2 : 1, ctx = this._ctx;
        L.DomUtil.setPosition(container, b.min);
        if (container.width !== m * size.x || container.height !== m * size.y) {
            container.width = m * size.x;
            container.height = m * size.y;
            container.style.width = size.x + 'px';
            container.style.height = size.y + 'px';
        } else {
            ctx.setTransform(1, 0, 0, 1, 0, 0);
            ctx.clearRect(0, 0, container.width, container.height);
        }
        ctx.setTransform(m, 0, 0, m, -m * b.min.x, -m * b.min.y);
        this.fire('update');
    },

    // Lines take the runs in sight, or those on the whole canvas.
    _lineBounds: function() {
        return this._sight || this._bounds;
    },

    // Everything on the canvas outside `view`, cleared and drawn again (the
    // track lines now take their runs on the whole canvas; Leaflet's own
    // lines always do).
    _drawMargin: function(view) {
        for (var id in this._layers) {
            if (this._layers[id] instanceof FastLine) {
                this._layers[id]._update();
            }
        }
        var b = this._bounds, ctx = this._ctx;
        ctx.save();
        ctx.beginPath();
        ctx.rect(b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y);
        ctx.rect(view.min.x, view.min.y, view.max.x - view.min.x, view.max.y - view.min.y);
        ctx.clip('evenodd');
        ctx.clearRect(b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y);
        this._drawing = true;
        for (var order = this._drawFirst; order; order = order.next) {
            var layer = order.layer;
            if (layer._pxBounds && layer._pxBounds.intersects(b)) {
                layer._updatePath();
            }
        }
        this._drawing = false;
        ctx.restore();
    },
});
var renderer = new TrackCanvas({padding: 0.5});
var map = L.map('map', {
    renderer: renderer,
    preferCanvas: true,
    center: [36.5, 127.8],
    zoom: 7,
    worldCopyJump: false,
});
var tileLayer = null;
var tilesLoaded = 0;
var tilesFailed = 0;
function setTiles(url, text, route) {
    if (tileLayer) {
        tileLayer.remove();
        tileLayer = null;
    }
    tileUrl = typeof url === 'string' ? url : '';
    tileRoute = typeof route === 'string' ? route : '';
    if (tileUrl !== '') {
        // A tile that cannot be had leaves the plain ground; the tracks are
        // drawn on their own layer and do not wait for tiles.
        tileLayer = L.tileLayer(tileRoute !== '' ? tileRoute : tileUrl,
                                {maxZoom: 19, attribution: attributionFor(tileUrl, text)});
        tileLayer.on('tileload', function() { tilesLoaded += 1; });
        tileLayer.on('tileerror', function() { tilesFailed += 1; });
        tileLayer.addTo(map);
    }
}
setTiles(tileUrl, config.attribution, tileRoute);

// The settings changed the tile server: the new ground under what is drawn.
window.movraSetTileLayer = function(url, text, route) {
    setTiles(String(url), String(text), route === undefined ? '' : String(route));
};
L.Icon.Default.imagePath = 'leaflet/images/';

var paths = new Map();    // id -> {id, color, latlngs, layer, visible}
var shown = new Map();    // id -> the last show request, also for paths not held yet
var markers = new Map();  // number -> {lat, lon, layer}

// The drawing sequence since the last update().
var slots = [];  // {color, id (null until known), latlngs, append}
var slotById = new Map();
var poiQueue = new Map();
// Paths of a sequence that had no point at all wait for their first show request.
var waitingSlots = [];

var updates = 0;
var lastBounds = null;
var pendingFit = null;  // a fit asked for while the view had no size: a function
// The last fit of all tracks, made again when the view changes size (the window
// is laid out or resized) until the user moves the map.
var keptFit = null;

// A number from a call's argument; a blank argument is none (Number reads it as 0).
function toNumber(text) {
    var n = Number(text);
    return n === 0 && String(text).trim() === '' ? NaN : n;
}

function toId(text) {
    var n = toNumber(text);
    return Number.isInteger(n) ? n : null;
}

function toCoordinate(text) {
    var n = toNumber(text);
    return Number.isFinite(n) ? n : null;
}

function toColor(text) {
    var s = String(text).trim();
    return /^#[0-9A-Fa-f]{6}$/.test(s) ? s.toUpperCase() : DEFAULT_COLOR;
}

function removeLayer(path) {
    if (path && path.layer) {
        path.layer.remove();
        path.layer = null;
    }
}

function applyVisibility(path) {
    if (!path.layer) {
        return;
    }
    if (path.visible) {
        if (!map.hasLayer(path.layer)) {
            path.layer.addTo(map);
        }
    } else if (map.hasLayer(path.layer)) {
        path.layer.remove();
    }
}

// Light colours vanish on a light ground or map; their lines get a dark casing.
function needsCasing(color) {
    var r = parseInt(color.substr(1, 2), 16);
    var g = parseInt(color.substr(3, 2), 16);
    var b = parseInt(color.substr(5, 2), 16);
    return 0.299 * r + 0.587 * g + 0.114 * b > 190;
}

// A line is drawn no lighter than this (0.299 R + 0.587 G + 0.114 B): the
// colour is darkened as a whole, so that its hue stays the one of the swatch.
var MOST_LIGHTNESS = 150;
function readableColor(color) {
    var r = parseInt(color.substr(1, 2), 16);
    var g = parseInt(color.substr(3, 2), 16);
    var b = parseInt(color.substr(5, 2), 16);
    var lightness = 0.299 * r + 0.587 * g + 0.114 * b;
    if (lightness <= MOST_LIGHTNESS) {
        return color;
    }
    var f = MOST_LIGHTNESS / lightness;
    var hex = function(v) { return ('0' + Math.round(v * f).toString(16).toUpperCase()).slice(-2); };
    return '#' + hex(r) + hex(g) + hex(b);
}

// While update() installs a sequence, paths get their layers only after the
// view has been fitted to them: a layer projects all its points when it is
// added and again when the view then changes, and a full logger memory has
// half a million points.
var heldPaths = null;

// Paths and markers whose layers are still to be made, in order, and the
// pending turn that makes the next of them.
var unmade = [];
var unmadeNext = 0;
var unmadeTimer = null;
// Work per turn: the page paints and takes input between turns. A marker is
// little work here but two images for the frame after to lay out and paint.
var LAYER_MILLISECONDS = 30;
var MARKERS_PER_TURN = 40;

// The bounds of a path's points, as L.latLngBounds(latlngs) gives them, without
// making an object for the bounds of every point.
function boundsOf(latlngs) {
    var south = latlngs[0].lat, north = south, west = latlngs[0].lng, east = west;
    for (var i = 1; i < latlngs.length; ++i) {
        var lat = latlngs[i].lat, lon = latlngs[i].lng;
        if (lat < south) south = lat;
        if (lat > north) north = lat;
        if (lon < west) west = lon;
        if (lon > east) east = lon;
    }
    return L.latLngBounds([south, west], [north, east]);
}

function makeLayer(path) {
    removeLayer(path);
    if (heldPaths !== null) {
        heldPaths.push(path);
        return;
    }
    if (path.latlngs.length > 0 && speedClasses.has(path.id) &&
        speedClasses.get(path.id).length === path.latlngs.length) {
        path.layer = speedLayer(path.latlngs, speedClasses.get(path.id));
    } else if (path.latlngs.length > 0) {
        // One set of points for both lines of a cased path.
        var points = path.latlngs;
        var line = new FastLine(points, {
            color: readableColor(path.color),
            weight: 4,
            opacity: 0.95,
            renderer: renderer,
            interactive: false,
        });
        if (needsCasing(readableColor(path.color))) {
            var casing = new FastLine(points, {
                color: '#1B2433',
                weight: 7,
                opacity: 0.45,
                renderer: renderer,
                interactive: false,
            });
            path.layer = L.layerGroup([casing, line]);
        } else {
            path.layer = line;
        }
    }
    applyVisibility(path);
}

// A track's line on the canvas that does not project all its points again at
// every zoom step. Its points are turned once into the map's world square
// (Web Mercator, 0..1); for each zoom level it keeps only the points at least
// a pixel (smoothFactor) apart and, of those, the turns that show (as
// Leaflet's own simplification keeps them), in runs of CHUNK with their bounds; a
// drawing takes the runs that reach into the canvas and scales just their
// points. Leaflet's own polyline projects, clips and simplifies every point at
// every zoom step, which stalls a map of half a million points for half a
// second.
var CHUNK = 128;

// Douglas-Peucker over the points left after the radial pass, as Leaflet
// simplifies a line: only the turns that show at this zoom stay.
function simplifyKept(ux, uy, kept, count, t2) {
    if (count < 3) {
        return kept.slice(0, count);
    }
    var mark = new Uint8Array(count);
    mark[0] = 1;
    mark[count - 1] = 1;
    var stack = [0, count - 1];
    while (stack.length > 0) {
        var last = stack.pop(), first = stack.pop();
        var ax = ux[kept[first]], ay = uy[kept[first]];
        var bx = ux[kept[last]], by = uy[kept[last]];
        var dx = bx - ax, dy = by - ay, d2 = dx * dx + dy * dy;
        var worst = -1, worstDistance = t2;
        for (var k = first + 1; k < last; ++k) {
            var px = ux[kept[k]] - ax, py = uy[kept[k]] - ay;
            var t = d2 > 0 ? (px * dx + py * dy) / d2 : 0;
            if (t > 1) {
                px -= dx;
                py -= dy;
            } else if (t > 0) {
                px -= t * dx;
                py -= t * dy;
            }
            var e = px * px + py * py;
            if (e > worstDistance) {
                worstDistance = e;
                worst = k;
            }
        }
        if (worst >= 0) {
            mark[worst] = 1;
            stack.push(first, worst, worst, last);
        }
    }
    var n = 0;
    for (var i = 0; i < count; ++i) {
        n += mark[i];
    }
    var out = new Uint32Array(n);
    for (var j = 0, m = 0; j < count; ++j) {
        if (mark[j]) {
            out[m++] = kept[j];
        }
    }
    return out;
}
var LEVELS_KEPT = 6;
var FastLine = L.Polyline.extend({
    _world: function() {
        if (this._ux) {
            return;
        }
        var latlngs = this._latlngs, n = latlngs.length;
        var ux = new Float64Array(n), uy = new Float64Array(n);
        var maxLat = L.Projection.SphericalMercator.MAX_LATITUDE;
        var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
        for (var i = 0; i < n; ++i) {
            var lat = Math.max(Math.min(maxLat, latlngs[i].lat), -maxLat);
            var sin = Math.sin(lat * Math.PI / 180);
            var x = latlngs[i].lng / 360 + 0.5;
            var y = 0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI);
            ux[i] = x;
            uy[i] = y;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
        this._ux = ux;
        this._uy = uy;
        this._box = [minX, minY, maxX, maxY];
        this._levels = new Map();
    },

    _level: function(zoom, scale) {
        var level = this._levels.get(zoom);
        if (level) {
            this._levels.delete(zoom);  // most recently used last
            this._levels.set(zoom, level);
            return level;
        }
        var ux = this._ux, uy = this._uy, n = ux.length;
        var tolerance = this.options.smoothFactor / scale;
        var t2 = tolerance * tolerance;
        var kept = new Uint32Array(n);
        var count = 0, last = 0;
        if (n > 0) {
            kept[count++] = 0;
        }
        for (var i = 1; i < n; ++i) {
            var dx = ux[i] - ux[last], dy = uy[i] - uy[last];
            if (dx * dx + dy * dy > t2 || i === n - 1) {
                kept[count++] = i;
                last = i;
            }
        }
        kept = simplifyKept(ux, uy, kept, count, t2);
        count = kept.length;
        var chunks = [];
        for (var start = 0; start < count; start += CHUNK) {
            // Each run ends with the first point of the next, so runs join.
            var end = Math.min(start + CHUNK, count - 1);
            var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
            for (var k = start; k <= end; ++k) {
                var x = ux[kept[k]], y = uy[kept[k]];
                if (x < minX) minX = x;
                if (x > maxX) maxX = x;
                if (y < minY) minY = y;
                if (y > maxY) maxY = y;
            }
            chunks.push({start: start, end: end, box: [minX, minY, maxX, maxY]});
        }
        level = {kept: kept, chunks: chunks};
        this._levels.set(zoom, level);
        if (this._levels.size > LEVELS_KEPT) {
            this._levels.delete(this._levels.keys().next().value);
        }
        return level;
    },

    _project: function() {
        this._world();
        var map = this._map;
        var zoom = map.getZoom();
        var scale = map.options.crs.scale(zoom);
        var origin = map.getPixelOrigin();
        this._scale = scale;
        this._ox = origin.x;
        this._oy = origin.y;
        this._rings = [];
        if (this._ux.length === 0) {
            this._pxBounds = null;
            return;
        }
        this._levelNow = this._level(zoom, scale);
        var box = this._box;
        this._rawPxBounds = L.bounds([box[0] * scale - origin.x, box[1] * scale - origin.y],
                                     [box[2] * scale - origin.x, box[3] * scale - origin.y]);
        this._updateBounds();
    },

    _update: function() {
        if (!this._map) {
            return;
        }
        this._parts = [];
        var bounds = this._renderer._lineBounds();
        if (!this._pxBounds || !this._pxBounds.intersects(bounds)) {
            return;
        }
        var scale = this._scale, ox = this._ox, oy = this._oy;
        var pad = (this.options.weight || 0) / scale;
        var vx0 = (bounds.min.x + ox) / scale - pad, vy0 = (bounds.min.y + oy) / scale - pad;
        var vx1 = (bounds.max.x + ox) / scale + pad, vy1 = (bounds.max.y + oy) / scale + pad;
        var level = this._levelNow, kept = level.kept, ux = this._ux, uy = this._uy;
        var part = null, previous = -1;
        for (var c = 0; c < level.chunks.length; ++c) {
            var chunk = level.chunks[c], b = chunk.box;
            if (b[2] < vx0 || b[0] > vx1 || b[3] < vy0 || b[1] > vy1) {
                continue;
            }
            var k = chunk.start;
            if (part === null || previous !== c - 1) {
                part = [];
                this._parts.push(part);
            } else {
                ++k;  // the run before ended on this run's first point
            }
            for (; k <= chunk.end; ++k) {
                var i = kept[k];
                part.push({x: Math.round(ux[i] * scale) - ox, y: Math.round(uy[i] * scale) - oy});
            }
            previous = c;
        }
        this._updatePath();
    },
});

// The button markers, drawn as Leaflet's default marker pictures (shadow and
// pin) on one canvas above the tracks instead of two image elements each: a
// full logger memory has hundreds of them, and the browser restyles,
// composites and animates every such element at each zoom step, which held
// up the frames of a zoom for a few hundred milliseconds. The picture, its
// anchors, which pin lies on top (the lower one, as Leaflet stacks them), the
// tooltips and the zoom animation (pins glide to their place while keeping
// their size, in step with the tracks) are those of the markers they replace.
var PIN = L.Icon.Default.prototype.options;
var PIN_SHADOW_ANCHOR = PIN.shadowAnchor || PIN.iconAnchor;
// Leaflet's zoom transition (leaflet.css): 0.25 s, cubic-bezier(0, 0, 0.25, 1).
var ZOOM_ANIMATION_MS = 250;
function zoomEasing(t) {
    // x(s) = 0.75 (1 - s) s^2 + s^3 rises monotonically: find s for x(s) = t.
    var lo = 0, hi = 1;
    for (var i = 0; i < 24; ++i) {
        var s = (lo + hi) / 2;
        if (0.75 * (1 - s) * s * s + s * s * s < t) {
            lo = s;
        } else {
            hi = s;
        }
    }
    var e = (lo + hi) / 2;
    return 3 * (1 - e) * e * e + e * e * e;
}

var PinLayer = L.Layer.extend({
    options: {pane: 'markerPane', padding: 0.5, bubblingMouseEvents: false},

    initialize: function() {
        this._pins = new Set();  // in the order they were added, as their elements were
        this._hovered = null;
        this._frame = null;
        this._animation = null;
        this._placed = [];  // [{pin, x, y}] as last drawn, in the order the pins came
        this._stacked = [];  // the same, the topmost last
        this._margin = null;
        this._pixels = null;
        this._inked = null;  // the box that holds every pixel drawn (canvas pixels)
        this._dirty = null;  // the box changed since the canvas was last handed its pixels
        this._bounds = null;
        this._key = null;
        this._changed = true;  // pins came or went since the canvas was drawn
        this._stale = false;  // the canvas lacks its margin, and no frame will draw it
    },

    onAdd: function() {
        var canvas = this._canvas = L.DomUtil.create('canvas', '', this.getPane());
        canvas.style.pointerEvents = 'none';
        this._ctx = canvas.getContext('2d');
        this._changed = true;
        this._pixels = null;
        if (!PinLayer.images) {
            var image = function(name) {
                var picture = new Image();
                picture.src = L.Icon.Default.imagePath +
                    ((L.Browser.retina && PIN[name + 'RetinaUrl']) || PIN[name + 'Url']);
                return picture;
            };
            PinLayer.images = {icon: image('icon'), shadow: image('shadow')};
        }
        var self = this;
        ['icon', 'shadow'].forEach(function(name) {
            if (!PinLayer.images[name].complete) {
                PinLayer.images[name].addEventListener('load', function() {
                    self._changed = true;
                    self._schedule();
                });
            }
        });
        // Mouse events on the canvas (only while a pin is under the mouse) go
        // to that pin, as they went to its element.
        this.addInteractiveTarget(canvas);
        this._onMouseMove = this._onMouseMove.bind(this);
        this._onMouseOut = this._onMouseOut.bind(this);
        this._map.getContainer().addEventListener('mousemove', this._onMouseMove);
        this._map.getContainer().addEventListener('mouseout', this._onMouseOut);
        this._reset();
    },

    onRemove: function() {
        this._hover(null, null);
        this.removeInteractiveTarget(this._canvas);
        this._map.getContainer().removeEventListener('mousemove', this._onMouseMove);
        this._map.getContainer().removeEventListener('mouseout', this._onMouseOut);
        [this._frame, this._margin].forEach(function(frame) {
            if (frame !== null) {
                cancelAnimationFrame(frame);
            }
        });
        this._frame = this._margin = null;
        this._animation = null;
        L.DomUtil.remove(this._canvas);
        this._canvas = null;
        this._bounds = this._key = null;
    },

    getEvents: function() {
        return {
            viewreset: this._reset,
            zoom: this._reset,
            moveend: this._reset,
            resize: this._reset,
            move: this._onMove,
            zoomanim: this._onZoomAnimation,
        };
    },

    add: function(pin) {
        this._pins.add(pin);
        this._changed = true;
        this._schedule();
    },

    drop: function(pin) {
        this._pins.delete(pin);
        this._changed = true;
        if (this._hovered === pin) {
            this._hover(null, null);
        }
        this._schedule();
    },

    // The pin under the mouse, as Leaflet asks the layer of an element.
    listens: function(type, propagate) {
        if (type === 'mouseover' || type === 'mouseout') {
            return false;  // this layer tells its pins itself
        }
        return this._hovered !== null ? this._hovered.listens(type, propagate) :
                                        L.Layer.prototype.listens.call(this, type, propagate);
    },

    fire: function(type, data, propagate) {
        if (this._hovered !== null && data && data.originalEvent) {
            this._hovered.fire(type, data, propagate);
            return this;
        }
        return L.Layer.prototype.fire.call(this, type, data, propagate);
    },

    getLatLng: function() {
        return this._hovered !== null ? this._hovered.getLatLng() : this._map.getCenter();
    },

    // The canvas covers the view and a margin round it, like the tracks'. It
    // is drawn again when pins come or go, at another zoom, or when the view
    // has left it (a pan within it changes nothing on it): what is in sight
    // at once, the margin on the next frame.
    _reset: function() {
        if (!this._map) {
            return;
        }
        this._animation = null;
        var map = this._map, size = map.getSize(), p = this.options.padding;
        var origin = map.getPixelOrigin();
        var key = [map.getZoom(), origin.x, origin.y, size.x, size.y, L.Browser.retina].join();
        var view = viewInLayerPixels(this._map);
        if (!this._changed && !this._stale && key === this._key && this._bounds !== null &&
            this._bounds.contains(view)) {
            this._hoverAt(this._lastMouse);
            return;
        }
        var min = map.containerPointToLayerPoint(size.multiplyBy(-p)).round();
        var bounds = L.bounds(min, min.add(size.multiplyBy(1 + p * 2)).round());
        var extent = bounds.getSize(), m = L.Browser.retina ? 2 : 1;
        this._key = key;
        this._bounds = bounds;
        this._changed = false;
        this._stale = false;
        L.DomUtil.setPosition(this._canvas, min);
        if (this._canvas.width !== m * extent.x || this._canvas.height !== m * extent.y) {
            this._canvas.width = m * extent.x;
            this._canvas.height = m * extent.y;
            this._canvas.style.width = extent.x + 'px';
            this._canvas.style.height = extent.y + 'px';
        }
        this._clear();
        this._place(function(pin) { return map.latLngToLayerPoint(pin.getLatLng()).round(); });
        this._paint([view]);
        this._flush();
        this._paintMarginLater(view);
        this._hoverAt(this._lastMouse);
    },

    // The canvas outside `view`, on the next frame unless it changes before.
    _paintMarginLater: function(view) {
        var self = this, placed = this._placed, b = this._bounds;
        this._margin = requestAnimationFrame(function() {
            self._margin = null;
            if (self._placed === placed && self._bounds === b && self._animation === null) {
                self._paint([L.bounds([b.min.x, b.min.y], [b.max.x, view.min.y]),
                             L.bounds([b.min.x, view.max.y], [b.max.x, b.max.y]),
                             L.bounds([b.min.x, view.min.y], [view.min.x, view.max.y]),
                             L.bounds([view.max.x, view.min.y], [b.max.x, view.max.y])]);
                self._flush();
            }
        });
    },

    // A drag that takes the view beyond the canvas draws it again where it is.
    _onMove: function() {
        if (this._animation === null && this._bounds !== null &&
            !this._bounds.contains(viewInLayerPixels(this._map))) {
            this._changed = true;
            this._reset();
        }
    },

    // Pins glide from where they are to where the zoom puts them, a frame at a time.
    _onZoomAnimation: function(e) {
        var map = this._map, from = new Map();
        this._placed.forEach(function(d) { from.set(d.pin, d); });
        var to = new Map();
        this._pins.forEach(function(pin) {
            to.set(pin, map._latLngToNewLayerPoint(pin.getLatLng(), e.zoom, e.center).round());
        });
        // The clock starts with the zoom, as Leaflet's transition does.
        var animation = this._animation = {start: performance.now(), from: from, to: to,
                                           view: viewInLayerPixels(this._map)};
        var self = this;
        var step = function(time) {
            if (self._animation !== animation) {
                return;
            }
            var t = Math.max(0, Math.min(1, (time - animation.start) / ZOOM_ANIMATION_MS));
            var f = t < 1 ? zoomEasing(t) : 1;
            // Only what is in sight: the view does not move while the map zooms.
            self._clear();
            self._place(function(pin) {
                var a = animation.from.get(pin), b = animation.to.get(pin);
                if (!a || !b) {
                    return b || map.latLngToLayerPoint(pin.getLatLng()).round();
                }
                return L.point(Math.round(a.x + (b.x - a.x) * f), Math.round(a.y + (b.y - a.y) * f));
            });
            self._paint([animation.view]);
            self._flush();
            self._stale = true;  // the margin is left blank
            if (t < 1) {
                requestAnimationFrame(step);
            }
        };
        requestAnimationFrame(step);
    },

    // Pins added or dropped: drawn again once, on the next frame; without
    // pins the canvas goes.
    _schedule: function() {
        if (this._frame === null && this._map) {
            var self = this;
            this._frame = requestAnimationFrame(function() {
                self._frame = null;
                if (self._pins.size === 0) {
                    self.remove();
                } else if (self._animation === null) {
                    self._reset();
                }
            });
        }
    },

    // The canvas's pixels: kept here, drawn by the program's own loop (the
    // browser's drawImage costs about as much per picture as drawing a
    // hundred of them this way), handed over by the box they changed in.
    _clear: function() {
        var width = this._canvas.width, height = this._canvas.height;
        if (!this._pixels || this._pixels.width !== width || this._pixels.height !== height) {
            this._pixels = new ImageData(width, height);
            this._words = new Uint32Array(this._pixels.data.buffer);
            this._inked = null;
            this._dirty = null;
        }
        var old = this._inked;
        if (old !== null) {
            for (var y = old[1]; y < old[3]; ++y) {
                this._words.fill(0, y * width + old[0], y * width + old[2]);
            }
            this._dirty = this._grow(this._dirty, old);
            this._inked = null;
        }
        if (this._margin) {
            cancelAnimationFrame(this._margin);
            this._margin = null;
        }
    },

    _grow: function(box, by) {
        return box === null ? by.slice() : [Math.min(box[0], by[0]), Math.min(box[1], by[1]),
                                            Math.max(box[2], by[2]), Math.max(box[3], by[3])];
    },

    // Where each pin goes: every shadow is drawn in the order the pins came,
    // the pins themselves the lower in front (as Leaflet stacks its markers).
    _place: function(placeOf) {
        var placed = [];
        this._pins.forEach(function(pin) {
            var at = placeOf(pin);
            placed.push({pin: pin, x: at.x, y: at.y});
        });
        this._placed = placed;
        this._stacked = placed.slice().sort(function(p, q) { return p.y - q.y; });  // stable
    },

    // Draws the placed pins within each region (layer pixels; regions do not overlap).
    _paint: function(regions) {
        var shadow = this._sprite('shadow', PIN.shadowSize), icon = this._sprite('icon', PIN.iconSize);
        var b = this._bounds, m = L.Browser.retina ? 2 : 1;
        for (var i = 0; i < regions.length; ++i) {
            var r = regions[i];
            var clip = [Math.max(0, m * (r.min.x - b.min.x)), Math.max(0, m * (r.min.y - b.min.y)),
                        Math.min(this._pixels.width, m * (r.max.x - b.min.x)),
                        Math.min(this._pixels.height, m * (r.max.y - b.min.y))];
            if (clip[0] >= clip[2] || clip[1] >= clip[3]) {
                continue;
            }
            if (shadow !== null) {
                this._blitAll(shadow, this._placed, PIN_SHADOW_ANCHOR, clip);
            }
            if (icon !== null) {
                this._blitAll(icon, this._stacked, PIN.iconAnchor, clip);
            }
        }
    },

    _flush: function() {
        var d = this._dirty;
        this._dirty = null;
        if (d !== null && d[0] < d[2] && d[1] < d[3]) {
            this._ctx.putImageData(this._pixels, 0, 0, d[0], d[1], d[2] - d[0], d[3] - d[1]);
        }
    },

    // A picture's pixels at the canvas's scale (RGBA, not premultiplied), and
    // per row the span that is not fully transparent.
    _sprite: function(name, size) {
        this._sprites = this._sprites || {};
        var m = L.Browser.retina ? 2 : 1;
        var sprite = this._sprites[name];
        if (sprite && sprite.m === m) {
            return sprite;
        }
        var image = PinLayer.images[name];
        if (!image.complete || image.naturalWidth === 0) {
            return null;
        }
        var canvas = document.createElement('canvas');
        canvas.width = size[0] * m;
        canvas.height = size[1] * m;
        var ctx = canvas.getContext('2d');
        ctx.drawImage(image, 0, 0, canvas.width, canvas.height);
        var data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        var from = new Int32Array(canvas.height), to = new Int32Array(canvas.height);
        for (var y = 0; y < canvas.height; ++y) {
            from[y] = canvas.width;
            for (var x = 0; x < canvas.width; ++x) {
                if (data[(y * canvas.width + x) * 4 + 3] !== 0) {
                    from[y] = Math.min(from[y], x);
                    to[y] = x + 1;
                }
            }
        }
        sprite = {m: m, width: canvas.width, height: canvas.height,
                  words: new Uint32Array(data.buffer), from: from, to: to};
        this._sprites[name] = sprite;
        return sprite;
    },

    // A picture at each place laid over what is there (source-over), within
    // `clip` (canvas pixels: left, top, right, bottom).
    _blitAll: function(sprite, placed, anchor, clip) {
        var b = this._bounds, m = sprite.m, width = this._pixels.width, d = this._words;
        var s = sprite.words, sw = sprite.width, sh = sprite.height, from = sprite.from, to = sprite.to;
        var ink = this._inked;
        for (var i = 0; i < placed.length; ++i) {
            var x0 = m * (placed[i].x - anchor[0] - b.min.x), y0 = m * (placed[i].y - anchor[1] - b.min.y);
            var xa = Math.max(0, clip[0] - x0), xb = Math.min(sw, clip[2] - x0);
            var ya = Math.max(0, clip[1] - y0), yb = Math.min(sh, clip[3] - y0);
            if (xa >= xb || ya >= yb) {
                continue;
            }
            ink = this._grow(ink, [x0 + xa, y0 + ya, x0 + xb, y0 + yb]);
            for (var y = ya; y < yb; ++y) {
                var first = Math.max(xa, from[y]), end = Math.min(xb, to[y]);
                var si = y * sw + first, di = (y0 + y) * width + x0 + first;
                for (var x = first; x < end; ++x, ++si, ++di) {
                    // RGBA in memory: alpha in the top byte of each word.
                    var src = s[si], sa = src >>> 24;
                    if (sa === 0) {
                        continue;
                    }
                    var dst = d[di], da = dst >>> 24;
                    if (sa === 255 || da === 0) {
                        d[di] = src;
                        continue;
                    }
                    // out = (src * sa + dst * da * (1 - sa)) / out alpha, per channel
                    var wd = da * (255 - sa), total = sa * 255 + wd;
                    var ks = sa * 255 / total, kd = wd / total;
                    d[di] = ((((total / 255 + 0.5) | 0) << 24) |
                             ((((src >>> 16) & 255) * ks + ((dst >>> 16) & 255) * kd + 0.5) << 16) |
                             ((((src >>> 8) & 255) * ks + ((dst >>> 8) & 255) * kd + 0.5) << 8) |
                             (((src & 255) * ks + (dst & 255) * kd + 0.5) | 0)) >>> 0;
                }
            }
        }
        this._inked = ink;
        if (ink !== null) {
            this._dirty = this._grow(this._dirty, ink);
        }
    },

    // The topmost pin whose picture holds a point of the map's container.
    pinAt: function(containerPoint) {
        if (!containerPoint || !this._map) {
            return null;
        }
        var p = this._map.containerPointToLayerPoint(containerPoint);
        for (var i = this._stacked.length - 1; i >= 0; --i) {
            var d = this._stacked[i];
            var x = p.x - (d.x - PIN.iconAnchor[0]), y = p.y - (d.y - PIN.iconAnchor[1]);
            if (x >= 0 && y >= 0 && x < PIN.iconSize[0] && y < PIN.iconSize[1]) {
                return d.pin;
            }
        }
        return null;
    },

    _onMouseMove: function(e) {
        var control = e.target && e.target.closest &&
            e.target.closest('.leaflet-control, .leaflet-tooltip-pane, .leaflet-popup-pane');
        this._lastMouse = control ? null : this._map.mouseEventToContainerPoint(e);
        this._hoverAt(this._lastMouse, e);
    },

    _onMouseOut: function(e) {
        if (!e.relatedTarget || !this._map.getContainer().contains(e.relatedTarget)) {
            this._lastMouse = null;
            this._hover(null, e);
        }
    },

    _hoverAt: function(point, e) {
        this._hover(this.pinAt(point), e || null);
    },

    // A pin under the mouse takes the mouse's events, as its element did, and
    // shows the pointer; mouseover and mouseout tell it it was entered or left.
    _hover: function(pin, e) {
        if (pin === this._hovered) {
            return;
        }
        var old = this._hovered;
        this._hovered = pin;
        if (old !== null) {
            old.fire('mouseout', {originalEvent: e, latlng: old.getLatLng()});
        }
        if (this._canvas) {
            this._canvas.style.pointerEvents = pin !== null ? 'auto' : 'none';
            L.DomUtil[pin !== null ? 'addClass' : 'removeClass'](this._canvas, 'leaflet-interactive');
        }
        if (pin !== null) {
            pin.fire('mouseover', {originalEvent: e, latlng: pin.getLatLng()});
        }
    },
});

var pinLayer = new PinLayer();

// A button marker: a place on the pin layer with a tooltip of its own.
var Pin = L.Layer.extend({
    initialize: function(latlng) { this._latlng = L.latLng(latlng); },
    getLatLng: function() { return this._latlng; },
    onAdd: function(map) {
        if (!map.hasLayer(pinLayer)) {
            pinLayer.addTo(map);
        }
        pinLayer.add(this);
    },
    onRemove: function() { pinLayer.drop(this); },
    _getTooltipAnchor: function() { return PIN.tooltipAnchor; },
});

// The simplified runs of the zoom levels next to the one in sight are made
// while the page has nothing else to do, a line at a time, so that a zoom
// step finds them made: the first step to a level would otherwise simplify
// every point of every line in the frame that ends the zoom.
var prefetchQueue = [];
var prefetchHandle = null;
var whenIdle = window.requestIdleCallback || function(f) {
    return setTimeout(function() { f({timeRemaining: function() { return 8; }}); }, 50);
};
function prefetchLevels() {
    var zoom = map.getZoom();
    prefetchQueue = [];
    [zoom - 1, zoom + 1].forEach(function(z) {
        if (z < map.getMinZoom() || z > map.getMaxZoom()) {
            return;
        }
        for (var id in renderer._layers) {
            if (renderer._layers[id] instanceof FastLine) {
                prefetchQueue.push({line: renderer._layers[id], zoom: z});
            }
        }
    });
    if (prefetchHandle === null && prefetchQueue.length > 0) {
        prefetchHandle = whenIdle(prefetchSome);
    }
}
function prefetchSome(deadline) {
    prefetchHandle = null;
    while (prefetchQueue.length > 0 && deadline.timeRemaining() > 2) {
        var next = prefetchQueue.shift();
        if (next.line._map && next.line._ux) {
            next.line._level(next.zoom, map.options.crs.scale(next.zoom));
        }
    }
    if (prefetchQueue.length > 0) {
        prefetchHandle = whenIdle(prefetchSome);
    }
}
map.on('zoomend', prefetchLevels);

// Whether a path or marker waiting in `unmade` still needs its layer: it is
// still the one held under its id or number and nothing has made one since.
function stillUnmade(item) {
    var held = item.isMarker ? markers.get(item.number) : paths.get(item.id);
    return held === item && item.layer === null;
}

function makeUnmade(item) {
    if (item.isMarker) {
        item.layer = new Pin([item.lat, item.lon]).addTo(map);
        titleMarker(item);
    } else {
        makeLayer(item);
    }
}

// Makes the layers of waiting paths and markers for `milliseconds` at most
// (at least one, and MARKERS_PER_TURN markers at most unless there is no
// limit), and leaves the rest to a later turn.
function makeUnmadeLayers(milliseconds) {
    var start = performance.now();
    var markersMade = 0;
    while (unmadeNext < unmade.length) {
        var item = unmade[unmadeNext];
        if (item.isMarker && markersMade === MARKERS_PER_TURN && milliseconds !== Infinity) {
            break;
        }
        ++unmadeNext;
        if (stillUnmade(item)) {
            makeUnmade(item);
            markersMade += item.isMarker ? 1 : 0;
            if (performance.now() - start >= milliseconds) {
                break;
            }
        }
    }
    if (unmadeNext >= unmade.length) {
        unmade = [];
        unmadeNext = 0;
        prefetchLevels();
    }
    scheduleUnmadeLayers();
}

// A turn per frame, so that each slice is painted; a page that paints no
// frames (a hidden window) gets its turns from a timer.
function scheduleUnmadeLayers() {
    if (unmadeTimer === null && unmadeNext < unmade.length) {
        var turn = function() {
            if (unmadeTimer !== null) {
                cancelAnimationFrame(unmadeTimer.frame);
                clearTimeout(unmadeTimer.timeout);
                unmadeTimer = null;
                makeUnmadeLayers(LAYER_MILLISECONDS);
            }
        };
        unmadeTimer = {frame: requestAnimationFrame(turn), timeout: setTimeout(turn, 100)};
    }
}

function installSlot(slot) {
    var old = paths.get(slot.id);
    var path;
    if (slot.append && old) {
        // Points pushed for a held path outside a sequence of its own extend it.
        path = old;
        for (var i = 0; i < slot.latlngs.length; ++i) {
            path.latlngs.push(slot.latlngs[i]);
        }
    } else {
        removeLayer(old);
        path = {id: slot.id, color: slot.color, latlngs: slot.latlngs, layer: null, visible: false};
        paths.set(slot.id, path);
    }
    path.visible = shown.has(slot.id) ? shown.get(slot.id) : path.visible;
    makeLayer(path);
}

var lastSlot = null;  // the slot of the last point: the next point is most likely its neighbour

function slotFor(id) {
    if (lastSlot !== null && lastSlot.id === id) {
        return lastSlot;
    }
    var slot = slotById.get(id);
    if (slot) {
        lastSlot = slot;
        return slot;
    }
    var last = slots.length > 0 ? slots[slots.length - 1] : null;
    if (last && last.id === null) {
        last.id = id;
    } else {
        last = {color: DEFAULT_COLOR, id: id, latlngs: [], append: true};
        slots.push(last);
    }
    slotById.set(id, last);
    lastSlot = last;
    return last;
}

function resolveWaiting(base) {
    var waiting = waitingSlots;
    waitingSlots = [];
    waiting.forEach(function(entry) {
        entry.slot.id = base + entry.index;
        installSlot(entry.slot);
    });
}

window.clear = function() {
    paths.forEach(removeLayer);
    paths.clear();
    shown.clear();
    markers.forEach(function(marker) {
        if (marker.layer) {
            marker.layer.remove();
        }
    });
    markers.clear();
    unmade = [];
    unmadeNext = 0;
    slots = [];
    slotById.clear();
    lastSlot = null;
    poiQueue.clear();
    waitingSlots = [];
    lastBounds = null;
    pendingFit = null;
    keptFit = null;
};

window.addLogPolyLine = function(color) {
    waitingSlots = [];
    lastSlot = null;
    slots.push({color: toColor(color), id: null, latlngs: [], append: false});
};

window.pushRawPos = function(id, lat, lon) {
    var trackId = toId(id);
    var la = toCoordinate(lat);
    var lo = toCoordinate(lon);
    if (trackId === null || la === null || lo === null) {
        return;
    }
    slotFor(trackId).latlngs.push(L.latLng(la, lo));
};

window.pushPOI = function(number, lat, lon) {
    var k = toId(number);
    var la = toCoordinate(lat);
    var lo = toCoordinate(lon);
    if (k === null || la === null || lo === null) {
        return;
    }
    poiQueue.set(k, [la, lo]);
};

window.update = function() {
    // Paths of the sequence that got no point take the id their place gives them.
    var sequence = slots.filter(function(slot) { return !slot.append; });
    var base = null;
    for (var i = 0; i < sequence.length; ++i) {
        if (sequence[i].id !== null) {
            base = sequence[i].id - i;
            break;
        }
    }
    waitingSlots = [];
    sequence.forEach(function(slot, index) {
        if (slot.id !== null) {
            return;
        }
        if (base === null) {
            waitingSlots.push({slot: slot, index: index});
        } else if (!slotById.has(base + index)) {
            slot.id = base + index;
            slotById.set(slot.id, slot);
        }
    });
    var drewPoints = false;
    var held = [];
    heldPaths = held;
    try {
        slots.forEach(function(slot) {
            if (slot.id !== null) {
                installSlot(slot);
                drewPoints = drewPoints || slot.latlngs.length > 0;
            }
        });
    } finally {
        heldPaths = null;  // whatever happened, later paths get their layers at once
    }
    var newMarkers = [];
    poiQueue.forEach(function(latlng, k) {
        var old = markers.get(k);
        if (old && old.layer) {
            old.layer.remove();
        }
        var marker = {isMarker: true, number: k, lat: latlng[0], lon: latlng[1], layer: null};
        markers.set(k, marker);
        newMarkers.push(marker);
    });
    slots = [];
    slotById.clear();
    lastSlot = null;
    poiQueue.clear();
    updates += 1;
    if (drewPoints) {
        keptFit = fitShownPaths;
        fitWhenSized(fitShownPaths);
    }
    // Once each, and only while it is still the one held under its id: a few
    // on each of the turns after, the paths first.
    held.forEach(function(path) { unmade.push(path); });
    newMarkers.forEach(function(marker) { unmade.push(marker); });
    scheduleUnmadeLayers();
};

window.showRawPath = function(id, visible) {
    var trackId = toId(id);
    if (trackId === null) {
        return;
    }
    var flag = toId(visible);
    var on = flag !== null && flag !== 0;
    shown.set(trackId, on);
    if (waitingSlots.length > 0) {
        resolveWaiting(trackId);
    }
    var path = paths.get(trackId);
    if (path) {
        path.visible = on;
        applyVisibility(path);
    }
};

// Fits jump without an animation: the view is where it belongs as soon as the
// call returns, also for the next call that looks at it.
function fitPath(path) {
    if (path.latlngs.length === 1) {
        map.setView(path.latlngs[0], Math.max(map.getZoom(), 15), {animate: false});
    } else {
        map.fitBounds(boundsOf(path.latlngs), {padding: [20, 20], animate: false});
    }
}

// A path counts as shown unless it was hidden: the show requests for paths
// just drawn follow their update(), and the panel's ticks may come before it.
function isShownOrNew(id) {
    return shown.has(id) ? shown.get(id) : true;
}

function fitShownPaths() {
    var bounds = null;
    paths.forEach(function(path, id) {
        if (path.latlngs.length === 0 || !isShownOrNew(id)) {
            return;
        }
        var pathBounds = boundsOf(path.latlngs);
        if (bounds === null) {
            bounds = pathBounds;
        } else {
            bounds.extend(pathBounds);
        }
    });
    if (bounds === null) {
        return;
    }
    if (bounds.getNorth() === bounds.getSouth() && bounds.getEast() === bounds.getWest()) {
        map.setView(bounds.getCenter(), Math.max(map.getZoom(), 15), {animate: false});
    } else {
        // A margin round the tracks, and no closer than a street for a short one.
        map.fitBounds(bounds, {padding: [30, 30], maxZoom: 17, animate: false});
    }
}

// A view without size cannot be fitted; the fit is done once it has one.
function fitWhenSized(fit) {
    var size = map.getSize();
    if (size.x === 0 || size.y === 0) {
        pendingFit = fit;
        return;
    }
    pendingFit = null;
    fit();
}

window.setBounds = function(id) {
    var trackId = toId(id);
    if (trackId === null) {
        return;
    }
    lastBounds = trackId;
    var path = paths.get(trackId);
    if (!path || path.latlngs.length === 0) {
        return;
    }
    keptFit = null;
    fitWhenSized(function() {
        if (paths.get(trackId) === path && path.latlngs.length > 0) {
            fitPath(path);
        }
    });
};

map.on('resize', function() {
    var size = map.getSize();
    if (size.x === 0 || size.y === 0) {
        return;
    }
    var fit = pendingFit !== null ? pendingFit : keptFit;
    pendingFit = null;
    if (fit !== null) {
        fit();
    }
});

// Once the user takes the map in hand, a new size no longer refits it.
['mousedown', 'wheel', 'touchstart', 'keydown'].forEach(function(type) {
    map.getContainer().addEventListener(type, function() { keptFit = null; }, true);
});

// How many paths and markers still wait for their layers. Changes nothing.
window.movraMapUnmadeLayers = function() {
    var count = 0;
    for (var i = unmadeNext; i < unmade.length; ++i) {
        count += stillUnmade(unmade[i]) ? 1 : 0;
    }
    return count;
};

// What the page holds, for tests and diagnostics, as it stands once every
// waiting path has its layer (those are made first). Changes nothing else.
window.movraMapState = function() {
    makeUnmadeLayers(Infinity);
    var ids = Array.from(paths.keys()).sort(function(a, b) { return a - b; });
    var numbers = Array.from(markers.keys()).sort(function(a, b) { return a - b; });
    var center = map.getCenter();
    var view = map.getBounds();
    return {
        paths: ids.map(function(id) {
            var path = paths.get(id);
            var b = path.latlngs.length > 0 ? boundsOf(path.latlngs) : null;
            return {
                id: id,
                color: path.color,
                points: path.latlngs.length,
                visible: path.visible && path.layer !== null && map.hasLayer(path.layer),
                shown: path.visible,
                bounds: b ? [b.getSouth(), b.getWest(), b.getNorth(), b.getEast()] : null,
            };
        }),
        markers: numbers.map(function(k) {
            var marker = markers.get(k);
            // Where its pin stands in the view (the point of the pin).
            var at = map.layerPointToContainerPoint(
                map.latLngToLayerPoint([marker.lat, marker.lon]).round());
            return {number: k, lat: marker.lat, lon: marker.lon, point: [at.x, at.y]};
        }),
        updates: updates,
        lastBounds: lastBounds,
        pendingSlots: slots.length,
        tileUrl: tileUrl,
        tileRoute: tileRoute,
        tilesLoaded: tilesLoaded,
        tilesFailed: tilesFailed,
        zoom: map.getZoom(),
        center: [center.lat, center.lng],
        view: [view.getSouth(), view.getWest(), view.getNorth(), view.getEast()],
    };
};
// ---- What the window draws over the tracks, beside the seven functions ----
// None of this is part of the drawing sequence; a page from elsewhere may
// lack it, and the window's calls are then lost alone.

function escapeTitle(text) {
    return escapeHtml(text).replace(/\n/g, '<br>');
}

// The button-marked fixes: number -> the text of their tooltip.
var markerTitles = new Map();
function titleMarker(marker) {
    if (marker.layer && markerTitles.has(marker.number)) {
        marker.layer.unbindTooltip();
        marker.layer.bindTooltip(escapeTitle(markerTitles.get(marker.number)));
    }
}
// titles: [[number, text], ...]
window.movraSetMarkerTitles = function(titles) {
    markerTitles = new Map();
    (titles || []).forEach(function(entry) { markerTitles.set(Number(entry[0]), String(entry[1])); });
    markers.forEach(titleMarker);
};

// Stops: a ringed dot each, its start and length in the tooltip.
var stopPane = map.createPane('movraStops');
stopPane.style.zIndex = 450;
// Their layer keeps a margin round the view like the tracks' canvas, and a
// pan that stays within it leaves it as it is: the browser paints the whole
// layer again whenever Leaflet moves it to the view, hundreds of stops.
var StopLayer = L.SVG.extend({
    _update: function() {
        var map = this._map, size = map.getSize();
        if (this._bounds && !map._animatingZoom && this._zoom === map.getZoom() &&
            this._size && this._size.equals(size) &&
            this._bounds.contains(map.containerPointToLayerPoint([0, 0])) &&
            this._bounds.contains(map.containerPointToLayerPoint(size))) {
            return;
        }
        this._size = size;
        L.SVG.prototype._update.call(this);
    },
});
var stopRenderer = new StopLayer({pane: 'movraStops', padding: 0.5});
var stopLayer = L.layerGroup().addTo(map);
var stopCount = 0;
// stops: [[lat, lon, text], ...]
window.movraSetStops = function(stops) {
    stopLayer.clearLayers();
    stopCount = 0;
    (stops || []).forEach(function(stop) {
        var lat = Number(stop[0]), lon = Number(stop[1]);
        if (!Number.isFinite(lat) || !Number.isFinite(lon)) {
            return;
        }
        L.circleMarker([lat, lon], {
            pane: 'movraStops', renderer: stopRenderer, radius: 7, weight: 3,
            color: '#B3261E', fillColor: '#FFFFFF', fillOpacity: 1,
        }).bindTooltip(escapeTitle(stop[2])).addTo(stopLayer);
        stopCount += 1;
    });
};

// Colour by speed: per path one character a point, '0' (slowest) to '6'.
var SPEED_COLORS = ['#1A4FA3', '#0288D1', '#00897B', '#558B2F', '#E69A00', '#E65100', '#B71C1C'];
var SPEED_NAMES = ['~20', '20~40', '40~60', '60~80', '80~100', '100~120', '120~'];
var speedClasses = new Map();
function speedLayer(latlngs, classes) {
    var lines = [];
    var start = 0;
    for (var i = 1; i <= latlngs.length; ++i) {
        if (i === latlngs.length || classes.charAt(i) !== classes.charAt(start)) {
            // Each run ends at the next run's first point, so the line has no gaps.
            var end = Math.min(i, latlngs.length - 1);
            var c = classes.charCodeAt(start) - 48;
            lines.push(L.polyline(latlngs.slice(start, end + 1), {
                color: SPEED_COLORS[Math.max(0, Math.min(6, c))], weight: 4, opacity: 0.95,
                renderer: renderer, interactive: false,
            }));
            start = i;
        }
    }
    return L.layerGroup(lines);
}
var legend = L.control({position: 'bottomleft'});
legend.onAdd = function() {
    var div = L.DomUtil.create('div', 'movra-speed-legend');
    div.style.cssText = 'background:#fff;padding:4px 6px;border-radius:4px;' +
        'box-shadow:0 1px 4px rgba(0,0,0,.4);font:12px sans-serif;line-height:16px';
    var html = '<b>속도 (km/h)</b>';
    SPEED_COLORS.forEach(function(color, k) {
        html += '<br><span style="display:inline-block;width:18px;height:4px;margin:0 4px 3px 0;' +
            'background:' + color + '"></span>' + SPEED_NAMES[k];
    });
    div.innerHTML = html;
    return div;
};
var legendShown = false;
// classes: {id: '0123...'} for every path to colour by speed; null or {} ends it.
window.movraSetSpeedColours = function(classes) {
    var old = speedClasses;
    speedClasses = new Map();
    Object.keys(classes || {}).forEach(function(id) { speedClasses.set(Number(id), String(classes[id])); });
    paths.forEach(function(path, id) {
        if ((old.has(id) || speedClasses.has(id)) && path.layer !== null) {
            makeLayer(path);
        }
    });
    var show = speedClasses.size > 0;
    if (show !== legendShown) {
        if (show) {
            legend.addTo(map);
        } else {
            legend.remove();
        }
        legendShown = show;
    }
};

// The profile under the map: which path it shows, a marker where its cursor
// is, and a click on that path tells the program the nearest fix (through the
// page's console, the one way this page speaks to the program).
var profileTrack = null;
var cursorMarker = null;
window.movraProfileTrack = function(id) {
    profileTrack = toId(id);
    if (cursorMarker) {
        cursorMarker.remove();
        cursorMarker = null;
    }
};
window.movraProfileCursor = function(lat, lon) {
    var la = toCoordinate(lat), lo = toCoordinate(lon);
    if (la === null || lo === null) {
        return;
    }
    if (cursorMarker === null) {
        cursorMarker = L.circleMarker([la, lo], {
            pane: 'movraStops', renderer: stopRenderer, radius: 6, weight: 3,
            color: '#FFFFFF', fillColor: '#B3261E', fillOpacity: 1, interactive: false,
        }).addTo(map);
    } else {
        cursorMarker.setLatLng([la, lo]);
    }
};
// The fix of the profile's path nearest to a point of the map view, within
// `pixels`; -1 when there is none so near.
function nearestProfileFix(point, pixels) {
    var path = profileTrack === null ? null : paths.get(profileTrack);
    if (!path || !path.visible || path.latlngs.length === 0) {
        return -1;
    }
    var best = -1, bestDistance = pixels * pixels;
    for (var i = 0; i < path.latlngs.length; ++i) {
        var p = map.latLngToContainerPoint(path.latlngs[i]);
        var dx = p.x - point.x, dy = p.y - point.y;
        var d = dx * dx + dy * dy;
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}
function pickProfileFix(point) {
    var index = nearestProfileFix(point, 12);
    if (index >= 0) {
        console.log('movra:pick:' + profileTrack + ':' + index);
    }
    return index;
}
map.on('click', function(e) { pickProfileFix(e.containerPoint); });
// A click at a place, as the map's click handler takes it (for tests).
window.movraPickProfileAt = function(lat, lon) {
    return pickProfileFix(map.latLngToContainerPoint(L.latLng(Number(lat), Number(lon))));
};

window.movraOverlayState = function() {
    var titled = 0;
    markers.forEach(function(m) { titled += m.layer && m.layer.getTooltip() ? 1 : 0; });
    return {stops: stopCount, markerTitles: markerTitles.size, titledMarkers: titled,
            speedPaths: speedClasses.size, legend: legendShown, profileTrack: profileTrack,
            cursor: cursorMarker ? [cursorMarker.getLatLng().lat, cursorMarker.getLatLng().lng] : null};
};
})();
