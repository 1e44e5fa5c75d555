# The main job on a built-in example: the TI tables of a short signal and the
# reconstruction that walks them back.
library(dorvix)
x <- c(1, 2, 3, 4, 5, 6, 7, 8)
tab <- ti_table(x)
print(tab)
d <- tab$difftable[-1, ] / 2
cat("reconstructed:", ti_reconstruct(sum(x), d, -d, "half"), "\n")
