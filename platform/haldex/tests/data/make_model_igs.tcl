# Makes model.igs, the IGES file of the converter tests: a box and a cylindrical face, written
# by Open CASCADE's IGES writer. Run in this folder: occt-draw -b -f make_model_igs.tcl
# (Debian packages occt-draw, libocct-draw-dev and libocct-data-exchange-dev).
pload MODELING DATAEXCHANGE
box b 10 20 30
cylinder c 0 0 0 0 0 1 5
mkface f c 0 6.28 0 10
compound b f shape
brepiges shape model.igs
exit
