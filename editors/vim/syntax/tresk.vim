" Vim syntax file
" Language: Tresk job script (*.job)
" A statement is ':', a command word and an argument; the next statement
" begins where a blank is followed by ':'; ';' begins a comment.

if exists('b:current_syntax')
  finish
endif

syntax case ignore

syntax match treskComment ';.*$' contains=@Spell
syntax match treskNumber '\<\%(\d[0-9.]*\|\d*x[0-9a-f.]\+\)\%(\s*[kmg]\>\)\='
syntax match treskPosition '\<\%(end\|top\)\a*'
syntax match treskCommand '\%(^\|\s\)\zs:\%(readb\|read\|write\|create\|rposb\|rpos\|wpos\|copyb\|copy\|skipdup\|repeat\)\ze\%(\s\|;\|$\)'

" Hex patterns: pairs of hex digits, grouped by points and blanks; any other
" character is ignored by Tresk and marked here.
syntax match treskPatternCommand '\%(^\|\s\)\zs:\%(fromb\|from\|uptob\|upto\|fill\)\ze\%(\s\|;\|$\)'
      \ nextgroup=treskPattern skipwhite
syntax match treskPattern '[^ \t;][^;]\{-}\ze\%(\s:\|\s*;\|\s*$\)' contained contains=treskPatternJunk
syntax match treskPatternJunk '[^0-9a-f. \t]' contained

" The text of System goes to the shell as it is.
syntax match treskSystemCommand '\%(^\|\s\)\zs:system\ze\%(\s\|;\|$\)' nextgroup=treskSystemText skipwhite
syntax match treskSystemText '[^ \t;][^;]\{-}\ze\%(\s:\|\s*;\|\s*$\)' contained

highlight default link treskComment Comment
highlight default link treskNumber Number
highlight default link treskPosition Constant
highlight default link treskCommand Statement
highlight default link treskPatternCommand Statement
highlight default link treskSystemCommand Statement
highlight default link treskPattern Special
highlight default link treskPatternJunk Error
highlight default link treskSystemText String

let b:current_syntax = 'tresk'
