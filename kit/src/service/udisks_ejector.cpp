// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>
#include <string>

#include "finder/environment_roots.h"
#include "finder/mount_table.h"
#include "service/volume_ejector.h"

namespace pathwright::kit {
namespace {

// Answers whether a volume is mounted from the mount table, and unmounts and powers off through
// blocking calls on the system D-Bus. UDisks2 addresses a file system by its block object, so
// driveOf and unmount first turn the path into one with blockAt, which matches it against mount
// points. That works only while the volume is mounted, so the drive has to be asked for before
// unmounting; its object path is then kept as text for powerOff. For unmount and powerOff an empty
// optional means success.
const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");

// Only the exact DeviceBusy name sets the busy flag. Other errors, a call that timed out among
// them, keep it false and are told apart by name and message.
VolumeEjector::Refusal refusalOf(const QDBusMessage& reply) {
    const std::string name = reply.errorName().toStdString();
    return {name, reply.errorMessage().toStdString(),
            name == "org.freedesktop.UDisks2.Error.DeviceBusy"};
}

// Gives an invalid QVariant when the call fails, for example because the object lacks the
// interface. Get wraps its value in a D-Bus variant, so the inner value is taken out before it is
// returned.
QVariant property(const QString& object, const QString& interface, const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().value<QDBusVariant>().variant();
}

// UDisks2 knows file systems by block device; find the one mounted at the path.
std::optional<QString> blockAt(const std::filesystem::path& volume) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
        QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("GetBlockDevices"));
    call << QVariantMap{};
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QList<QDBusObjectPath> blocks;
    reply.arguments().front().value<QDBusArgument>() >> blocks;
    // Compared as raw bytes, since mount points arrive as byte arrays and need not be valid UTF-8.
    const QByteArray wanted = QByteArray::fromStdString(volume.lexically_normal().string());
    for (const auto& block : blocks) {
        const QVariant points =
            property(block.path(), filesystemInterface, QStringLiteral("MountPoints"));
        // A block object without a file system, such as a whole disk that only holds partitions,
        // has no MountPoints and is skipped.
        if (!points.isValid()) continue;
        QList<QByteArray> list;
        points.value<QDBusArgument>() >> list;
        // Each point is copied so it can be trimmed: UDisks2 ends it with a zero byte, and
        // QByteArray counts that byte when comparing.
        for (QByteArray point : list) {
            while (point.endsWith('\0')) point.chop(1);
            // Normalising keeps a trailing slash, so the wanted "/media/GARMIN/" matches the point
            // "/media/GARMIN" through the second test.
            if (point == wanted || point + '/' == wanted) return block.path();
        }
    }
    return std::nullopt;
}

class UDisksEjector final : public VolumeEjector {
  public:
    bool isMounted(const std::filesystem::path& volume) override {
        const auto roots = EnvironmentRoots::fromEnvironment();
        std::string reason;
        const auto table = mount_table::read(roots.mountInfo, reason);
        // If the mount table cannot be read, whether the path exists stands in for whether it is
        // mounted.
        if (!table) return std::filesystem::exists(volume);
        const auto wanted = volume.lexically_normal();
        // Appending an empty component adds a slash, so an entry "/media/GARMIN" also matches a
        // volume given as "/media/GARMIN/".
        for (const auto& entry : *table)
            if (entry.mountPoint.lexically_normal() == wanted || entry.mountPoint / "" == wanted)
                return true;
        return false;
    }

    std::optional<std::string> driveOf(const std::filesystem::path& volume) override {
        const auto block = blockAt(volume);
        if (!block) return std::nullopt;
        const QVariant drive = property(*block, blockInterface, QStringLiteral("Drive"));
        const QString path = drive.value<QDBusObjectPath>().path();
        // UDisks2 writes "/" where a block device has no drive, and a failed property read gives
        // an empty path. Both mean there is nothing to power off.
        if (path.isEmpty() || path == QStringLiteral("/")) return std::nullopt;
        return path.toStdString();
    }

    std::optional<Refusal> unmount(const std::filesystem::path& volume) override {
        const auto block = blockAt(volume);
        if (!block)
            return Refusal{"not found",
                           "UDisks2 knows no file system mounted at " + volume.string(), false};
        QDBusMessage call = QDBusMessage::createMethodCall(service, *block, filesystemInterface,
                                                           QStringLiteral("Unmount"));
        call << QVariantMap{};
        // Waits up to 60 seconds, longer than QtDBus does by default, because unmounting has to
        // flush pending writes first. Running out of time comes back as an error message and so as
        // a Refusal.
        const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 60000);
        if (reply.type() == QDBusMessage::ErrorMessage) return refusalOf(reply);
        return std::nullopt;
    }

    std::optional<Refusal> powerOff(const std::string& drive) override {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QString::fromStdString(drive), QStringLiteral("org.freedesktop.UDisks2.Drive"),
            QStringLiteral("PowerOff"));
        call << QVariantMap{};
        const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 60000);
        if (reply.type() == QDBusMessage::ErrorMessage) return refusalOf(reply);
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<VolumeEjector> udisksEjector() { return std::make_unique<UDisksEjector>(); }

}  // namespace pathwright::kit
