# The release-6 configuration's print hand-off: the partner's service and topic, a name kept
# beside it that no path uses, and the execute command it is sent.
resource 'STR ' 2186 "Print hand-off advice"
    pstr "Printing is handed to PrintKey when it runs. Without it the program prints as usual."
end

resource 'STR ' 2187 "Print hand-off service"
    pstr "PrintKey"
end

resource 'STR ' 2188 "Print hand-off name"
    pstr "printkey"
end

resource 'STR ' 2189 "Print hand-off command"
    pstr "PRINTSCREEN"
end
