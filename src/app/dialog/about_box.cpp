// The About box and the painted program icon.
#include "app/dialog/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/version.h"

namespace quillon {

namespace {

// A blue tile with a white spectrum: a baseline and a few peaks of differing height.
QPixmap paintIcon(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's pixels are undefined, so it is cleared before painting; the tile's rounded
  // corners stay see-through.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(32, 86, 160));
  p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);

  // Y grows downwards, so a peak's height is subtracted from the baseline: the tallest, 0.62, ends
  // at 0.82 - 0.62 = 0.20 of the size.
  const qreal base = s * 0.82;
  const qreal heights[] = {0.30, 0.62, 0.18, 0.48, 0.24};
  // One sixteenth of the size, at least one pixel: 1 at size 16, 3 at size 48.
  p.setPen(QPen(Qt::white, std::max(1.0, s / 16.0), Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 5; ++i) {
    const qreal x = s * (0.22 + 0.14 * i);
    p.drawLine(QPointF(x, base), QPointF(x, base - s * heights[i]));
  }
  p.drawLine(QPointF(s * 0.12, base), QPointF(s * 0.88, base));
  return pixmap;
}

}  // namespace

// Pixmaps need a QGuiApplication, so this must not run before one exists.
QIcon programIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) icon.addPixmap(paintIcon(size));
  return icon;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Quillon"));
  setWindowIcon(programIcon());

  auto* iconLabel = new QLabel(this);
  iconLabel->setPixmap(programIcon().pixmap(32, 32));
  iconLabel->setAlignment(Qt::AlignTop);
  // The macro is joined to the text as an adjacent literal, so it has to be a string literal.
  auto* version = new QLabel(QStringLiteral("Quillon Version " QUILLON_VERSION), this);
  auto* date = new QLabel(QStringLiteral("Build Date: August 11, 2009"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(version);
  text->addWidget(date);
  text->addStretch();
  auto* okColumn = new QVBoxLayout;
  okColumn->addWidget(ok);
  okColumn->addStretch();
  auto* row = new QHBoxLayout(this);
  row->addWidget(iconLabel);
  row->addSpacing(12);
  row->addLayout(text, 1);
  row->addSpacing(12);
  row->addLayout(okColumn);
  // Holds the dialog at the size its layout asks for: the user cannot resize it.
  row->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quillon
