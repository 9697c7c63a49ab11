#pragma once

#include <QPointer>

class QPushButton;
class QWidget;

// Where the keyboard focus goes while a job's button is disabled. The toolkit
// hands the focus of a widget that gets disabled to the next one in the tab
// chain ("Voltar", a form field), where the user's next Enter or Space would
// act. Here the focus is parked instead (no widget has it) and comes back when
// the job ends, unless the user has put it somewhere else meanwhile.
class FocoDeJob {
public:
    // Disables the button; when it has the focus, that focus is parked.
    void desativar(QPushButton* botao);
    // Enables the button; a focus it parked comes back to it.
    void reativar(QPushButton* botao);
    // A parked focus goes to `destino` (the footer's forward button, which the
    // job's success has enabled), whichever button parked it. After
    // concluir(), the focus goes there too from wherever it is, unless the
    // user is typing into a field.
    void passarPara(QWidget* destino);
    // The job that opens the way on has succeeded on its own step: the
    // toolkit moved the focus off the forward button when that was disabled,
    // so the next passarPara brings it back, where one key press goes on.
    void concluir() { concluido_ = true; }
    // The refresh after it left the forward button disabled: nothing to bring back.
    void esquecerConclusao() { concluido_ = false; }

private:
    void devolver(QWidget* alvo);

    QPointer<QPushButton> dono_;
    bool concluido_ = false;
};
