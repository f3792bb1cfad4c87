" Tresk job scripts.
autocmd BufRead,BufNewFile *.job setfiletype tresk
