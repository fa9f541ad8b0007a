#include "GameAnnouncer.h"

void GameAnnouncer::compose(const QString &key, const Replacements &replacements)
{
    const QString templateText = m_files.templateText(key);
    m_state.MessageText = FillTemplate(templateText, replacements);
    m_messageMayCommand = TemplateIsCommand(templateText);
}

quint64 GameAnnouncer::sayComposed(LineRole role)
{
    if (m_state.MessageText.isEmpty())
        return 0;
    return m_lines.say(m_state.MessageText, m_messageMayCommand, role);
}
