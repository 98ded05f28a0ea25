// Draws MovraViewer's own pictures: the application icon, the 828 x 572
// splash picture and the eight 32 x 32 toolbar buttons. The PNGs it writes are
// kept in resources/images/ and built into the program; run it again after
// changing a drawing:
//
//   cmake --build <build> --target movra_make_images
//   QT_QPA_PLATFORM=offscreen <build>/gui/movra_make_images resources/images

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <functional>

namespace {

// Colours shared by several drawings; kInk is the stroke of every Outline() and of the icon's map
// border.
const QColor kInk(0x25, 0x3a, 0x5e);
const QColor kRoute(0xe8, 0x4a, 0x3c);
const QColor kRoute2(0x1f, 0x8a, 0xd6);
const QColor kGreen(0x2e, 0x9d, 0x5b);
const QColor kPaper(0xf7, 0xf4, 0xea);

// Returns the first of three preferred families the font database lists, else the generic "Sans
// Serif". It queries the database on each call.
QString FontFamily() {
    for (const QString& family : {QStringLiteral("NanumSquareRound"), QStringLiteral("NanumGothic"),
                                  QStringLiteral("NanumBarunGothic")}) {
        if (QFontDatabase::families().contains(family)) {
            return family;
        }
    }
    return QStringLiteral("Sans Serif");
}

// A new QImage's pixels are undefined, so each canvas is cleared; premultiplied ARGB keeps the
// area around icons and buttons see-through.
QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Each written path goes to stdout and each failure to stderr; the false lets main carry on and
// still set the exit status.
bool Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

// A map pin with its point at `tip`, `size` high.
void Pin(QPainter& p, QPointF tip, double size, const QColor& color) {
    // The head's top touches tip.y - size, so the pin is exactly `size` tall; e.g. size 92 at tip
    // (196,100) gives r 29.44, centre y 37.44, top y 8.
    const double r = size * 0.32;
    const QPointF centre(tip.x(), tip.y() - size + r);
    QPainterPath path;
    path.moveTo(tip);
    // A curve from the tip to the circle's leftmost point, an arc over the top (from 180 degrees,
    // sweep -180) to its rightmost point, then the mirrored curve back.
    path.cubicTo(tip.x() - r * 0.2, tip.y() - size * 0.35, centre.x() - r, centre.y() + r * 0.6,
                 centre.x() - r, centre.y());
    path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, -180);
    path.cubicTo(centre.x() + r, centre.y() + r * 0.6, tip.x() + r * 0.2, tip.y() - size * 0.35,
                 tip.x(), tip.y());
    // Outline width is size/24 but never below 1; e.g. 92 gives about 3.8.
    p.setPen(QPen(color.darker(140), std::max(1.0, size / 24)));
    p.setBrush(color);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, r * 0.42, r * 0.42);
}

// A winding route through the given points.
QPainterPath Route(const QVector<QPointF>& points) {
    QPainterPath path(points.first());
    // Each step is two quadratic pieces meeting at the midpoint, with controls at (mid.x, a.y) and
    // (mid.x, b.y), so the path leaves and reaches each point horizontally; e.g. (40,196) to
    // (92,150): mid (66,173), controls (66,196) and (66,150).
    for (int i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const QPointF mid = (a + b) / 2;
        path.quadTo(QPointF(mid.x(), a.y()), mid);
        path.quadTo(QPointF(mid.x(), b.y()), b);
    }
    return path;
}

QImage AppIcon(int size) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 256-unit grid scaled to `size`, so pens scale too: at 16 pixels the 6-unit border
    // is 0.375 pixels wide.
    p.scale(size / 256.0, size / 256.0);
    // A folded map sheet.
    QLinearGradient sheet(0, 0, 256, 256);
    sheet.setColorAt(0, QColor(0xe9, 0xf3, 0xe0));
    sheet.setColorAt(1, QColor(0xc9, 0xe0, 0xc0));
    p.setPen(QPen(kInk, 6));
    p.setBrush(sheet);
    QPolygonF map;
    map << QPointF(16, 52) << QPointF(88, 28) << QPointF(168, 52) << QPointF(240, 28)
        << QPointF(240, 204) << QPointF(168, 228) << QPointF(88, 204) << QPointF(16, 228);
    p.drawPolygon(map);
    p.setPen(QPen(kInk.lighter(160), 3));
    p.drawLine(QPointF(88, 30), QPointF(88, 204));
    p.drawLine(QPointF(168, 52), QPointF(168, 226));
    // The route and the pin where it ends.
    p.setPen(QPen(kRoute, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Route({{40, 196}, {92, 150}, {136, 172}, {176, 112}, {196, 92}}));
    p.setPen(Qt::NoPen);
    p.setBrush(kRoute.darker(120));
    // The dot marks the route's first point; the pin's tip sits 8 units below the route's last
    // point (196,92).
    p.drawEllipse(QPointF(40, 196), 13, 13);
    Pin(p, QPointF(196, 100), 92, kRoute2);
    return image;
}

QImage Splash() {
    const int w = 828;
    const int h = 572;
    // No alpha channel: the gradient covers every pixel before anything else is drawn.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1b, 0x2c, 0x4a));
    sky.setColorAt(1, QColor(0x2f, 0x5d, 0x8a));
    p.fillRect(0, 0, w, h, sky);

    // A faint map grid with blocks of a town.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    // Lines every 36 pixels, slanted: verticals shift 60 left by the bottom, horizontals drop 40
    // across the width.
    for (int x = 0; x < w; x += 36) {
        p.drawLine(x, 0, x - 60, h);
    }
    for (int y = 0; y < h; y += 36) {
        p.drawLine(0, y, w, y + 40);
    }
    // Roads.
    p.setPen(QPen(QColor(255, 255, 255, 60), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(Route({{-20, 470}, {200, 380}, {420, 420}, {640, 300}, {860, 330}}));
    p.drawPath(Route({{120, 600}, {260, 300}, {300, 120}, {380, -20}}));

    // Two drives on the map.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRoute, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // This drive ends at (700,250), the point where the green one begins.
    const QPainterPath first =
        Route({{90, 500}, {220, 410}, {330, 450}, {470, 350}, {600, 380}, {700, 250}});
    p.drawPath(first);
    p.setPen(QPen(QColor(0x5c, 0xd6, 0x8a), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(Route({{700, 250}, {760, 310}, {730, 380}, {780, 440}}));
    p.setPen(Qt::NoPen);
    p.setBrush(kRoute.lighter(110));
    p.drawEllipse(QPointF(90, 500), 10, 10);
    Pin(p, QPointF(700, 256), 70, kRoute2.lighter(120));
    Pin(p, QPointF(780, 446), 52, kGreen);

    // A hand-held logger.
    p.save();
    p.translate(96, 170);
    p.rotate(-8);
    p.setPen(QPen(QColor(0x0e, 0x17, 0x26), 3));
    QLinearGradient body(0, 0, 120, 180);
    body.setColorAt(0, QColor(0x4a, 0x55, 0x68));
    body.setColorAt(1, QColor(0x2a, 0x31, 0x3d));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(0, 0, 112, 176), 18, 18);
    p.setBrush(QColor(0x9f, 0xd9, 0xb7));
    p.drawRoundedRect(QRectF(14, 18, 84, 64), 6, 6);
    p.setPen(QPen(QColor(0x1b, 0x4d, 0x33), 2));
    QFont lcd(FontFamily(), 13, QFont::Bold);
    p.setFont(lcd);
    p.drawText(QRectF(14, 18, 84, 64), Qt::AlignCenter, QStringLiteral("GPS\nLOG"));
    p.setPen(Qt::NoPen);
    p.setBrush(kRoute);
    p.drawEllipse(QPointF(56, 124), 20, 20);
    p.setBrush(QColor(0x8a, 0x94, 0xa6));
    p.drawEllipse(QPointF(24, 158), 7, 7);
    p.drawEllipse(QPointF(88, 158), 7, 7);
    p.restore();

    // The name.
    const QString family = FontFamily();
    QFont title(family, 54, QFont::Bold);
    p.setFont(title);
    // Drawn twice: a translucent black copy 4 pixels right and down, then the white one on top,
    // giving a drop shadow.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QRect(262, 104, 560, 90), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("MovraViewer"));
    p.setPen(Qt::white);
    p.drawText(QRect(258, 100, 560, 90), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("MovraViewer"));
    QFont subtitle(family, 20);
    p.setFont(subtitle);
    p.setPen(QColor(0xd6, 0xe4, 0xf5));
    p.drawText(QRect(262, 190, 540, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("GPS 로거 운행기록 뷰어"));
    QFont version(family, 14, QFont::Bold);
    p.setFont(version);
    p.setPen(QColor(0xff, 0xc8, 0x57));
    p.drawText(QRect(264, 232, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("v1.7"));
    QFont footer(family, 11);
    p.setFont(footer);
    p.setPen(QColor(255, 255, 255, 150));
    // Right-aligned in a box ending 20 pixels short of the right edge and 36 above the bottom.
    p.drawText(QRect(0, h - 36, w - 20, 24), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("MOVRAWORKS"));
    return image;
}

// ---- Toolbar buttons, 32 x 32 ----

using Drawing = std::function<void(QPainter&)>;

// Each button gets its own canvas and painter, so no pen, brush or transform carries over from
// another drawing.
QImage Button(const Drawing& draw) {
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// kInk with round caps and joins, 1.6 pixels unless a width is given.
QPen Outline(double width = 1.6) {
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color, double width = 3) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // u is the unit direction and n its perpendicular. The head's point lies 1.5 past `to`,
    // covering the line's round cap, and its base lies `head` back with corners `head` to each
    // side. E.g. (25,8) to (25,27): u (0,1), n (-1,0), triangle (25,28.5), (19.5,21.5),
    // (30.5,21.5).
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    const double head = 5.5;
    QPolygonF tip;
    tip << to + u * 1.5 << to - u * head + n * head << to - u * head - n * head;
    // The painter is left with no pen and this colour's brush, so callers set their own pen before
    // drawing again.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(tip);
}

void ReadLog(QPainter& p) {
    // The logger with an arrow coming down out of it.
    p.setPen(Outline());
    p.setBrush(QColor(0x5b, 0x67, 0x7c));
    p.drawRoundedRect(QRectF(4, 2, 15, 24), 3, 3);
    p.setBrush(QColor(0x9f, 0xd9, 0xb7));
    p.drawRect(QRectF(7, 5, 9, 7));
    p.setPen(Qt::NoPen);
    p.setBrush(kRoute);
    p.drawEllipse(QPointF(11.5, 19), 3, 3);
    // The arrow's point reaches y 28.5, just above the base line drawn next at y 30.
    Arrow(p, QPointF(25, 8), QPointF(25, 27), kGreen);
    p.setPen(Outline(2));
    p.drawLine(QPointF(18, 30), QPointF(31, 30));
}

void LoadFile(QPainter& p) {
    p.setPen(Outline());
    p.setBrush(QColor(0xe8, 0xb9, 0x4a));
    QPolygonF back;
    back << QPointF(2, 8) << QPointF(11, 8) << QPointF(14, 11) << QPointF(27, 11) << QPointF(27, 27)
         << QPointF(2, 27);
    p.drawPolygon(back);
    p.setBrush(QColor(0xf6, 0xd3, 0x74));
    QPolygonF front;
    front << QPointF(2, 27) << QPointF(7, 15) << QPointF(31, 15) << QPointF(27, 27);
    p.drawPolygon(front);
    Arrow(p, QPointF(20, 11), QPointF(20, 2.5), kRoute2, 2.6);
}

void SaveFile(QPainter& p) {
    p.setPen(Outline());
    p.setBrush(kRoute2);
    QPolygonF disk;
    disk << QPointF(3, 3) << QPointF(25, 3) << QPointF(29, 7) << QPointF(29, 29) << QPointF(3, 29);
    p.drawPolygon(disk);
    p.setBrush(QColor(0xe6, 0xee, 0xf7));
    p.drawRect(QRectF(8, 3, 15, 9));
    p.setBrush(kInk);
    p.drawRect(QRectF(18, 5, 3, 5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 17, 18, 12), 1.5, 1.5);
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xbb), 1.2));
    p.drawLine(QPointF(10, 21), QPointF(22, 21));
    p.drawLine(QPointF(10, 25), QPointF(22, 25));
}

void MapSheet(QPainter& p) {
    p.setPen(Outline(1.4));
    p.setBrush(QColor(0xd9, 0xec, 0xcf));
    QPolygonF map;
    map << QPointF(3, 7) << QPointF(11, 4) << QPointF(20, 7) << QPointF(29, 4) << QPointF(29, 25)
        << QPointF(20, 28) << QPointF(11, 25) << QPointF(3, 28);
    p.drawPolygon(map);
}

void MapBigger(QPainter& p) {
    MapSheet(p);
    // These arrows run outward from the centre (16,16); MapSmaller's run from the corners inward
    // and stop short of it.
    Arrow(p, QPointF(16, 16), QPointF(8, 10), kRoute, 2.4);
    Arrow(p, QPointF(16, 16), QPointF(24, 22), kRoute, 2.4);
}

void MapSmaller(QPainter& p) {
    MapSheet(p);
    Arrow(p, QPointF(7, 9), QPointF(13.5, 14), kRoute2, 2.4);
    Arrow(p, QPointF(25, 23), QPointF(18.5, 18), kRoute2, 2.4);
}

void MergeTracks(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRoute, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The two curves start at y 6 and y 26 and meet at (19,16); the arrow starts at x 18 so it
    // overlaps them with no gap.
    QPainterPath upper(QPointF(3, 6));
    upper.cubicTo(QPointF(12, 6), QPointF(12, 16), QPointF(19, 16));
    p.drawPath(upper);
    p.setPen(QPen(kRoute2, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath lower(QPointF(3, 26));
    lower.cubicTo(QPointF(12, 26), QPointF(12, 16), QPointF(19, 16));
    p.drawPath(lower);
    Arrow(p, QPointF(18, 16), QPointF(29, 16), kGreen, 3.2);
}

void Settings(QPainter& p) {
    const QPointF c(16, 16);
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen segments of 22.5 degrees, alternating radius 14 (a tooth) and 10.5 (a gap). Within a
    // segment the rim is a straight chord, and each lineTo into the next segment's first corner
    // draws a radial flank. Segment 0 spans -11.25 to +11.25 degrees.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const double r = (i % 2 == 0) ? 14.0 : 10.5;
        const QPointF p0 = c + QPointF(std::cos(a0), std::sin(a0)) * r;
        const QPointF p1 = c + QPointF(std::cos(a1), std::sin(a1)) * r;
        if (i == 0) {
            gear.moveTo(p0);
        } else {
            gear.lineTo(p0);
        }
        gear.lineTo(p1);
    }
    // The centre circle is in the same path; odd-even fill makes it a hole rather than a filled
    // disc.
    gear.closeSubpath();
    gear.addEllipse(c, 4.5, 4.5);
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Outline(1.4));
    p.setBrush(QColor(0x8a, 0x94, 0xa6));
    p.drawPath(gear);
}

void Print(QPainter& p) {
    p.setPen(Outline());
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 2, 14, 10));
    p.setBrush(QColor(0x8a, 0x94, 0xa6));
    p.drawRoundedRect(QRectF(2, 11, 28, 12), 2.5, 2.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 19, 16, 11));
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xbb), 1.2));
    p.drawLine(QPointF(11, 23), QPointF(21, 23));
    p.drawLine(QPointF(11, 26.5), QPointF(21, 26.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(26, 15), 1.6, 1.6);
}

}  // namespace

int main(int argc, char** argv) {
    // The QGuiApplication must exist before fonts are queried or text is painted.
    QGuiApplication app(argc, argv);
    // Defaults to resources/images relative to the current directory; mkpath also makes the
    // toolbar subfolder and succeeds if it already exists.
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/images");
    QDir().mkpath(folder + "/toolbar");
    // Combining with &= keeps going after a failure, so every image is attempted; any failure
    // makes the exit status 1.
    bool ok = true;
    // Each size is drawn at its own resolution rather than scaled from the largest.
    for (int size : {16, 32, 48, 256}) {
        ok &= Save(AppIcon(size), QStringLiteral("%1/movraviewer_%2.png").arg(folder).arg(size));
    }
    ok &= Save(Splash(), folder + "/splash.png");
    // Each name becomes toolbar/<name>.png under the folder; arg(folder, name) fills %1 and %2 in
    // one pass.
    const std::pair<const char*, Drawing> buttons[] = {
        {"read_log", ReadLog},       {"load_log_file", LoadFile},
        {"save_log_file", SaveFile}, {"map_bigger", MapBigger},
        {"map_smaller", MapSmaller}, {"merge_tracks", MergeTracks},
        {"settings", Settings},      {"print", Print},
    };
    for (const auto& [name, draw] : buttons) {
        ok &= Save(Button(draw),
                   QStringLiteral("%1/toolbar/%2.png").arg(folder, QLatin1String(name)));
    }
    return ok ? 0 : 1;
}
