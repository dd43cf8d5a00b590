#pragma once

#include <QImageIOPlugin>

// The reader of the program's decoded pictures (ui/framework/DecodedPictureHandler.h) among Qt's
// picture readers, for the suffix of their resources only: it is never picked by a file's content,
// nor for a format Qt is asked for by another name. Built into the program and registered before
// main() runs, while no thread but the first exists.
class DecodedPicturePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "DecodedPicturePlugin.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
