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
// addLogPolyLine carries no id: a path takes the id of the first point pushed
// after it. A track without points gets no point, so at update() such a path
// takes its place in the sequence (the ids of one sequence are consecutive), or,
// when no path of the sequence had points, the id of the first show request
// that follows. A path that is sent again replaces the one held under its id; a
// show request for a path not held yet is remembered for it.
//
// Nothing here calls back into the program. movraMapState() only reads.
(function() {
'use strict';

var DEFAULT_TILE_URL = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
var DEFAULT_ATTRIBUTION =
    '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';
var DEFAULT_COLOR = '#0000FF';

var config = window.movraMapConfig || {};
var tileUrl = typeof config.tileUrl === 'string' ? config.tileUrl : DEFAULT_TILE_URL;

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

var renderer = L.canvas({padding: 0.5});
var map = L.map('map', {
    renderer: renderer,
    preferCanvas: true,
    center: [36.5, 127.8],
    zoom: 7,
    worldCopyJump: false,
});
var tileLayer = null;
function setTiles(url, text) {
    if (tileLayer) {
        tileLayer.remove();
        tileLayer = null;
    }
    tileUrl = typeof url === 'string' ? url : '';
    if (tileUrl !== '') {
        tileLayer = L.tileLayer(tileUrl, {maxZoom: 19, attribution: attributionFor(tileUrl, text)});
        tileLayer.addTo(map);
    }
}
setTiles(tileUrl, config.attribution);

// The settings changed the tile server: the new ground under what is drawn.
window.movraSetTileLayer = function(url, text) {
    setTiles(String(url), String(text));
};
L.Icon.Default.imagePath = 'leaflet/images/';

var paths = new Map();    // id -> {color, latlngs, layer, visible}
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
var pendingFit = null;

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

function makeLayer(path) {
    removeLayer(path);
    if (path.latlngs.length > 0) {
        // One set of points for both lines of a cased path.
        var points = path.latlngs.map(function(p) { return L.latLng(p[0], p[1]); });
        var line = L.polyline(points, {
            color: path.color,
            weight: 4,
            opacity: 0.95,
            renderer: renderer,
            interactive: false,
        });
        if (needsCasing(path.color)) {
            var casing = L.polyline(points, {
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
        path = {color: slot.color, latlngs: slot.latlngs, layer: null, visible: false};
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
    markers.forEach(function(marker) { marker.layer.remove(); });
    markers.clear();
    slots = [];
    slotById.clear();
    lastSlot = null;
    poiQueue.clear();
    waitingSlots = [];
    lastBounds = null;
    pendingFit = null;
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
    slotFor(trackId).latlngs.push([la, lo]);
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
    slots.forEach(function(slot) {
        if (slot.id !== null) {
            installSlot(slot);
        }
    });
    poiQueue.forEach(function(latlng, k) {
        var old = markers.get(k);
        if (old) {
            old.layer.remove();
        }
        markers.set(k, {lat: latlng[0], lon: latlng[1], layer: L.marker(latlng).addTo(map)});
    });
    slots = [];
    slotById.clear();
    lastSlot = null;
    poiQueue.clear();
    updates += 1;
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

function fitPath(path) {
    if (path.latlngs.length === 1) {
        map.setView(path.latlngs[0], Math.max(map.getZoom(), 15));
    } else {
        map.fitBounds(L.latLngBounds(path.latlngs), {padding: [20, 20]});
    }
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
    var size = map.getSize();
    if (size.x === 0 || size.y === 0) {
        // A view without size cannot be fitted; do it once the view has one.
        pendingFit = trackId;
        return;
    }
    pendingFit = null;
    fitPath(path);
};

map.on('resize', function() {
    if (pendingFit !== null && paths.has(pendingFit)) {
        var path = paths.get(pendingFit);
        pendingFit = null;
        if (path.latlngs.length > 0) {
            fitPath(path);
        }
    }
});

// What the page holds, for tests and diagnostics. Changes nothing.
window.movraMapState = function() {
    var ids = Array.from(paths.keys()).sort(function(a, b) { return a - b; });
    var numbers = Array.from(markers.keys()).sort(function(a, b) { return a - b; });
    var center = map.getCenter();
    return {
        paths: ids.map(function(id) {
            var path = paths.get(id);
            return {
                id: id,
                color: path.color,
                points: path.latlngs.length,
                visible: path.visible && path.layer !== null && map.hasLayer(path.layer),
                shown: path.visible,
            };
        }),
        markers: numbers.map(function(k) {
            var marker = markers.get(k);
            return {number: k, lat: marker.lat, lon: marker.lon};
        }),
        updates: updates,
        lastBounds: lastBounds,
        pendingSlots: slots.length,
        tileUrl: tileUrl,
        zoom: map.getZoom(),
        center: [center.lat, center.lng],
    };
};
})();
