/*
 * Passes the import step's texts to the shared progress card, then republishes the widgets that
 * the base constructor created under import names.
 */
#include "CardImport.h"

CardImport::CardImport(QWidget* parent)
    : CardProgresso({QStringLiteral("Importar banco base"),
                     QStringLiteral("Criando database e importando estrutura e dados iniciais do ERP."),
                     QStringLiteral("Iniciar Import")},
                    parent),
      barImport(barra),
      lblImportEta(lblEta),
      logImport(log),
      btnIniciarImport(btnIniciar) {}
