/*
 * Fills the shared progress card with the download texts, then aliases the widgets that the base,
 * constructed first, already holds.
 */
#include "CardDownload.h"

CardDownload::CardDownload(QWidget* parent)
    : CardProgresso({QStringLiteral("Download dos artefatos"),
                     QStringLiteral("Baixando ERP, bibliotecas e banco base do servidor Nortavo."),
                     QStringLiteral("Iniciar Download")},
                    parent),
      barDownload(barra),
      lblDownloadEta(lblEta),
      logDownload(log),
      btnIniciarDownload(btnIniciar) {}
