#pragma once

#include <optional>

#include <QString>

class Dialogos;
namespace nortavo {
struct BuildSettings;
}

// The installer's entry: scale factor, start lines, the start-up task, and the
// embedded application properties. No instances.
class Principal {
public:
    static int main(int argc, char** argv);

    // Each getter reads the embedded properties anew; callable from any thread.
    static QString getInstallPassword();
    static std::optional<QString> getInstallerToken();
    static QString getVersao();

    // Installs Qt's own texts in Brazilian Portuguese (the yes/no of questions,
    // the folder chooser), from the program's resources; false when they
    // can't be loaded (they stay in English). Once the application object
    // exists.
    static bool carregarTraducaoQt();

    // The start-up task, on the UI thread: theme, access password, then the
    // window (or the exit when access is refused).
    static void iniciarAplicacao(Dialogos& dialogos, const nortavo::BuildSettings& settings);

    // Tests read the properties from another file; ":/.properties" otherwise.
    static void setRecursoPropriedades(const QString& caminho);
};
